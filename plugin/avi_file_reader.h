#pragma once
// The built-in reader of AVI files, OpenDML (AVI 2.0) included: one video stream decoded through the
// video decompressor (or read as stored when uncompressed, YUY2, PA64 or HF64), one audio stream read
// as stored (PCM, float) or decoded to 16-bit PCM.
//
// Every header and index value is checked before use: sides 1 to 16384, sizes in 64 bits, index
// entry counts bounded by their chunk and by the stream's length, entries beyond the end of the file
// read as empty, so a damaged file fails to open or reads as silence and black, never outside a
// buffer. Memory follows the file's size: standard index chunks that overlap (one named twice) refuse
// the file, a stored frame is read only from a chunk that holds it whole, and a stream whose stored
// frame is larger than the file has no video. Frames the codec cannot decode fail to read; the user
// is told of it once per opened file.
// Threads: reads of all built-in readers share the video and the audio read buffer; each read runs
// whole under its buffer's mutex, so a file's decoder state always matches its last-read markers.

#include "core/file.h"
#include "media/decompressor.h"
#include "media/image_buffer.h"
#include "media/read_buffer.h"
#include "media/riff_file.h"
#include "plugin/audio_block_reader.h"
#include "media/input_plugin.h"

#include <cstdint>
#include <vector>

namespace Plugin {

class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) override;
};

class AviFileInput : public InputFile {
public:
    // Shown with the file's path when its frames cannot be decoded.
    static constexpr const wchar_t* DecodeFailedText = L"動画のデコードに失敗しました";

    struct VideoEntry {
        int64_t position = 0; // of the chunk's data
        uint32_t size = 0;
        uint8_t notKey = 0;
    };
    struct AudioEntry {
        int64_t bytesBefore = 0; // audio bytes in all earlier entries
        int64_t position = 0;
        uint32_t size = 0;
    };

    // Reads the headers and indexes of an AVI file into this object (nothing is opened for reading).
    class FileParse {
    public:
        explicit FileParse(AviFileInput& target) : target_(target) {}
        // Throws on a structural error ("AVI chunk not found.", ...) and on read errors.
        void open(const std::wstring& path);

    private:
        AviFileInput& target_;
        // The positions of the standard index chunks named by the super indexes.
        std::vector<int64_t> indexChunks_;
        int64_t fileSize_ = 0;
        bool openDml_ = false;
        uint16_t videoCode_ = 0; // two characters, 0 when none
        uint16_t audioCode_ = 0;
        int64_t audioBytes_ = 0;

        void readStream(Media::RiffFile& file, uint32_t n, Media::RiffFile::Chunk& strl);
        void readSuperIndex(Media::RiffFile& file, Media::RiffFile::Chunk& strl);
        void readStandardIndexes(Media::RiffFile& file);
        void readLegacyIndex(Media::RiffFile& file, uint32_t start, uint32_t size, uint32_t moviStart);
        void scanMovi(Media::RiffFile& file, uint32_t start, uint32_t size);
        void addVideo(int64_t position, uint32_t size, bool notKey);
        void addAudio(int64_t position, uint32_t size);
    };

    // Four-character codes of types and codecs compare with the letters a to z upper-cased.
    static uint32_t upperCode(uint32_t fourcc);

    // Parses and prepares the decoders; false when neither video nor audio remains. Structural
    // errors throw.
    bool open(const std::wstring& path);
    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

    System::File videoFile;
    System::File audioFile;
    std::vector<VideoEntry> videoIndex;
    std::vector<AudioEntry> audioIndex;
    Media::VideoDecompressor videoDecoder;
    Media::AudioDecompressor audioDecoder;
    uint32_t handler = 0;
    int64_t fileSize = 0;
    bool topDown = false; // stored rows of an uncompressed stream run from the top
    int32_t lastVideoFrame = -256;
    int32_t nextVideoChunk = 0; // the chunk the codec is fed next
    int32_t codecDelay = -1;    // chunks a codec takes before its first picture; -1 until known
    AudioSourceLayout audioLayout;
    uint32_t audioBlockAlign = 0;
    int64_t indexedAudioBlocks = 0;
    int32_t audioRate = 0;
    int32_t audioScale = 0;
    uint32_t declaredAudioBlocks = 0;
    uint32_t samplesPerEntry = 0; // variable-size audio: the samples of every index entry
    size_t audioNextEntry = 0;
    int32_t lastAudioBlock = -256;
    // Frames handed to the codec since the file was opened (how far reads had to go back).
    uint64_t decodedFrames = 0;

private:
    bool prepareVideo();
    // Decodes up to picture frame; with convert, the decoder's output then holds it, else the codec
    // keeps it unconverted for the caller (unconverted_ stays set).
    void decodeUpTo(int32_t frame, Media::VideoReadBuffer& shared, bool convert = true);
    bool prepareAudio();
    void readDecodedAudio(int32_t block, uint8_t* out, uint32_t bytes);
    DecodedAudio decoded_{audioDecoder};
    Media::BitmapInfoHeader decodedFormat_{};
    bool hasCodec_ = false;
    bool unconverted_ = false; // the codec keeps a picture newer than the decoder's output
    bool pictureSinceReset_ = false; // the codec gave a picture since decoding last started over
    // Throws "ICDecompress failed.": logged and shown to the user the first time only.
    [[noreturn]] void decodeFailed();
    std::wstring path_;
    std::string decodeFailure_; // the text of the first failure, empty before it
};

} // namespace Plugin
