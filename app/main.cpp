// Placeholder until the operator dialog is built.
int main() { return 0; }
