#pragma once
// The built-in reader of RIFF WAVE files: PCM (16, 24 bits) and float (32 bits) read as stored,
// other formats decoded to 16-bit PCM by the audio decompressor. Audio comes in one-second blocks.
// Reads of all built-in readers share the audio read buffer and its mutex.

#include "core/file.h"
#include "media/decompressor.h"
#include "plugin/audio_block_reader.h"
#include "media/input_plugin.h"

namespace Plugin {

class WaveFileReader : public InputPlugin {
public:
    WaveFileReader();
    std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) override;

    class WavFileInput : public InputFile {
    public:
        WavFileInput() : decoded_(audioDecoder) {}
        // Parses and opens path; false when the file has no readable audio. Structural errors of a
        // RIFF file throw.
        bool open(const std::wstring& path);
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

        System::File audioFile;
        Media::AudioDecompressor audioDecoder;
        AudioSourceLayout layout;
        int64_t dataPosition = 0;
        int64_t dataSize = 0;
        int64_t sourcePosition = 0;
        int64_t lastAudioBlock = -256;

    private:
        bool parse(const std::wstring& path);
        void readDecoded(int64_t block, uint8_t* out, uint32_t bytes);
        DecodedAudio decoded_;
    };
};

} // namespace Plugin
