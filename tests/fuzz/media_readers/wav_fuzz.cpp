// The WAV reader over fuzzed files (see media_reader_fuzz.cpp).
#include "plugin/wave_file_reader.h"

std::shared_ptr<Plugin::InputPlugin> makeFuzzReader() { return std::make_shared<Plugin::WaveFileReader>(); }
extern const char* const fuzzExtension = "wav";
