// The AVI reader over fuzzed files (see media_reader_fuzz.cpp).
#include "plugin/avi_file_reader.h"

std::shared_ptr<Plugin::InputPlugin> makeFuzzReader() { return std::make_shared<Plugin::AviFileReader>(); }
extern const char* const fuzzExtension = "avi";
