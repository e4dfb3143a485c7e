#include "config/middlewareconfig.h"

// Placeholder until the middleware configuration reader is built.
void MiddlewareConfig::setFileName(std::string name) { fileName = std::move(name); }
void MiddlewareConfig::readFile() {}
