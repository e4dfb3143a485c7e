#pragma once
// The text parser with the reader options given by the caller instead of the
// process-wide ones. Not for use outside the reader.

#include "config/xmlparser.h"

XmlNodeRef parseXmlTextWithOptions(const char* text, const char* rootTag, XmlParseResult* result,
                                   const XmlParserOptions& options);
