/*
 * Reads the command line into a ReceiveOptions and prints the usage text. parseReceiveOptions
 * walks argv from left to right. The two flags set a boolean. Every other known option takes the
 * next argument as its value, checks it with one of the helpers above and overwrites any earlier
 * value for the same option. Options that are not given keep what the caller's struct already
 * holds. Help ends the walk at once, so "-p x --help" is an error but "--help -p x" is Help. One
 * check that spans two options runs only after the walk.
 */
#include "lumorra-receive/receiveoptions.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace receive {
namespace {

// inet_pton with AF_INET accepts only the four-part dotted form, so "10.1" or a host name is
// rejected.
bool isIpv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// Accepts only plain decimal text up to max. "70000" with max 65535 fails, and so does "0x10",
// which stops at the x.
bool parseUnsigned(const std::string& text, unsigned long max, unsigned long& value) {
  // strtoul would take a leading minus and wrap it, turning "-1" into the largest unsigned long,
  // so signs are refused before parsing.
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  // strtoul sets errno only on overflow and never clears it, so errno is reset here to tell a new
  // ERANGE from an old value.
  errno = 0;
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
  return true;
}

// value is written only on success, so the caller's field keeps its earlier value when the text is
// rejected.
bool parseSeconds(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // strtod also reads "inf", "nan" and exponents. The finite check drops the first two, "1e-3"
  // passes as 0.001, and zero or less is refused because 0 means no limit.
  if (*end != '\0' || !std::isfinite(parsed) || parsed <= 0.0) return false;
  value = parsed;
  return true;
}

}  // namespace

void printReceiveUsage(std::ostream& out) {
  out << "Usage: lumorra-receive [options]\n"
         "Receives Lumorra's frame stream: one JPEG file per UDP datagram. Every datagram is\n"
         "checked (one complete JPEG from SOI to EOI) and decoded; one status line per second\n"
         "shows frames, bytes, frames per second and malformed datagrams. Good frames can be\n"
         "shown in a window, recorded and written to files, all at once. Ends after the given\n"
         "number of frames or seconds, on Ctrl-C or when the window is closed, with a summary.\n"
         "\n"
         "Options:\n"
         "  -a, --address ADDR     multicast group to join, or local IPv4 address to listen on\n"
         "                         (default 0.0.0.0: unicast datagrams to any local address)\n"
         "  -p, --port N           UDP port (default 2000)\n"
         "  -i, --interface ADDR   IPv4 address of the interface on which to join the group\n"
         "                         (default: the system chooses)\n"
         "  -o, --output DIR       write every good frame into DIR as frame-NNNNNN.jpg or .png\n"
         "  -f, --format FMT       jpeg (the datagram as received, default) or png (decoded)\n"
         "  -s, --swap-rb          exchange red and blue back to the rendered colours\n"
         "                         (needs --format png; the stream carries them exchanged)\n"
         "  -r, --record FILE      record the stream into FILE (Matroska, e.g. run.mkv): every\n"
         "                         good frame as received, stamped with its arrival time; an\n"
         "                         existing FILE is never overwritten\n"
         "  -w, --show             show the frames in a window, in the rendered colours, with\n"
         "                         frames per second, age of the newest frame, bytes and\n"
         "                         malformed datagrams\n"
         "  -n, --frames N         stop after N good frames\n"
         "  -t, --seconds S        stop after S seconds\n"
         "  -h, --help             show this text\n"
         "\n"
         "Exit status: 0 after a normal end, 1 when the socket, an output file, the recording\n"
         "or the window fails, 2 for a wrong command line.\n";
}

ParseOutcome parseReceiveOptions(int argc, char** argv, ReceiveOptions& options, std::ostream& err) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "-h" || option == "--help") return ParseOutcome::Help;
    if (option == "-s" || option == "--swap-rb") {
      options.exchangeRedAndBlue = true;
      continue;
    }
    if (option == "-w" || option == "--show") {
      options.show = true;
      continue;
    }
    // Any other argument, including a bare word that is not an option, is reported as unknown.
    const bool takesValue = option == "-a" || option == "--address" || option == "-p" || option == "--port" ||
                            option == "-i" || option == "--interface" || option == "-o" || option == "--output" ||
                            option == "-f" || option == "--format" || option == "-n" || option == "--frames" ||
                            option == "-t" || option == "--seconds" || option == "-r" || option == "--record";
    if (!takesValue) {
      err << "lumorra-receive: unknown option '" << option << "' (see --help)\n";
      return ParseOutcome::Error;
    }
    if (i + 1 >= argc) {
      err << "lumorra-receive: option '" << option << "' needs a value\n";
      return ParseOutcome::Error;
    }
    // The pre-increment consumes the value, so the loop goes on after it. A value that starts with
    // '-' is still taken as the value: "-o -n" names a directory "-n".
    const std::string value = argv[++i];
    unsigned long number = 0;
    if (option == "-a" || option == "--address") {
      if (!isIpv4(value)) {
        err << "lumorra-receive: '" << value << "' is not a dotted IPv4 address\n";
        return ParseOutcome::Error;
      }
      options.address = value;
    } else if (option == "-i" || option == "--interface") {
      if (!isIpv4(value)) {
        err << "lumorra-receive: '" << value << "' is not a dotted IPv4 address\n";
        return ParseOutcome::Error;
      }
      options.interfaceAddress = value;
    } else if (option == "-p" || option == "--port") {
      if (!parseUnsigned(value, 65535, number)) {
        err << "lumorra-receive: '" << value << "' is not a port number\n";
        return ParseOutcome::Error;
      }
      // parseUnsigned has capped the number at 65535, so it fits in unsigned short. Port 0 is
      // accepted.
      options.port = static_cast<unsigned short>(number);
    } else if (option == "-o" || option == "--output") {
      // The text is not checked here. An empty value leaves the directory empty, which means no
      // frames are written.
      options.outputDirectory = value;
    } else if (option == "-r" || option == "--record") {
      if (value.empty()) {
        err << "lumorra-receive: --record needs a file name\n";
        return ParseOutcome::Error;
      }
      options.recordFile = value;
    } else if (option == "-f" || option == "--format") {
      if (value == "jpeg" || value == "jpg") {
        options.format = FrameFormat::Jpeg;
      } else if (value == "png") {
        options.format = FrameFormat::Png;
      } else {
        err << "lumorra-receive: format must be jpeg or png, not '" << value << "'\n";
        return ParseOutcome::Error;
      }
    } else if (option == "-n" || option == "--frames") {
      // static_cast<unsigned long>(-1) is the largest unsigned long, so only the parse itself can
      // fail. Zero is refused because it stands for no limit.
      if (!parseUnsigned(value, static_cast<unsigned long>(-1), number) || number == 0) {
        err << "lumorra-receive: '" << value << "' is not a positive number of frames\n";
        return ParseOutcome::Error;
      }
      options.maxFrames = number;
    } else {
      // Only -t and --seconds reach this branch, since takesValue admits no other option.
      if (!parseSeconds(value, options.maxSeconds)) {
        err << "lumorra-receive: '" << value << "' is not a positive number of seconds\n";
        return ParseOutcome::Error;
      }
    }
  }
  // This check runs after the loop, so the order does not matter. "--swap-rb --format png" and
  // "--format png --swap-rb" both pass, while "--swap-rb" alone fails against the default Jpeg.
  if (options.exchangeRedAndBlue && options.format != FrameFormat::Png) {
    err << "lumorra-receive: --swap-rb needs --format png (JPEG files are written as received)\n";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace receive
