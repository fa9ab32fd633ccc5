#include "LameKSM.h"
#include "FileAccess.h"

#include <cstring>
#include <optional>
#include <system_error>

TLameVersion::TLameVersion() {
    BE_VERSION v;
    beVersion(&v);
    DLLMajorVersion = v.byDLLMajorVersion;
    DLLMinorVersion = v.byDLLMinorVersion;
    MajorVersion = v.byMajorVersion;
    MinorVersion = v.byMinorVersion;
}

void TLameVersion::Assign(const TLameVersion& other) {
    *this = other;
}

TLameKSM::TLameKSM() = default;

TLameKSM::~TLameKSM() {
    CloseStream();
}

void TLameKSM::Assign(const TLameKSM& other) {
    Mode = other.Mode;
    SampleRate = other.SampleRate;
    Bitrate = other.Bitrate;
    MaxBitrate = other.MaxBitrate;
    Quality = other.Quality;
    CRC = other.CRC;
    Copyright = other.Copyright;
    Original = other.Original;
    WriteVBRHeader = other.WriteVBRHeader;
    enableVBR_ = other.enableVBR_;
    VBRQuality = other.VBRQuality;
    private_ = other.private_;
}

void TLameKSM::InitStream() {
    BE_CONFIG c;
    std::memset(&c, 0, sizeof c);
    c.dwConfig = BE_CONFIG_LAME;
    c.LHV1.dwStructVersion = 1;
    c.LHV1.dwStructSize = sizeof c;
    c.LHV1.dwSampleRate = SampleRate;
    c.LHV1.dwReSampleRate = 0;
    c.LHV1.nMode = Mode;
    c.LHV1.dwBitrate = Bitrate;
    c.LHV1.dwMaxBitrate = MaxBitrate;
    c.LHV1.nPreset = Quality;
    c.LHV1.dwMpegVersion = MPEG1;
    c.LHV1.bPrivate = private_;
    c.LHV1.bCRC = CRC;
    c.LHV1.bCopyright = Copyright;
    c.LHV1.bOriginal = Original;
    c.LHV1.bWriteVBRHeader = WriteVBRHeader;
    c.LHV1.bEnableVBR = enableVBR_;
    c.LHV1.nVBRQuality = VBRQuality;
    result_ = static_cast<int32_t>(beInitStream(&c, &samplesPerChunk_, &bufferSize_, &stream_));
    if (result_ != 0) return;
    streamOpen_ = true;
    outputBuffer_.assign(bufferSize_, 0);
}

void TLameKSM::FinishStream(uint8_t* output, uint32_t& produced) {
    produced = 0;
    result_ = static_cast<int32_t>(beDeinitStream(stream_, output, &produced));
}

void TLameKSM::CloseStream() {
    outputBuffer_.clear();
    outputBuffer_.shrink_to_fit();
    if (streamOpen_) beCloseStream(stream_);
    stream_.reset();
    streamOpen_ = false;
}

namespace {

// Clears the flag again however EncodeFile ends.
struct Running {
    explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
    ~Running() { flag_ = false; }
    bool& flag_;
};

} // namespace

void TLameKSM::EncodeFile(const std::string& path, halvicor::MemoryStream& input,
                          uint16_t& progress) {
    MemoryImageSource source(input);
    EncodeFile(path, source, progress);
}

void TLameKSM::EncodeFile(const std::string& path, IEncoderSource& input, uint16_t& progress) {
    if (encoding_) throw ELameError(ELameError::Busy, "Encoder busy");
    Running running(encoding_);

    InitStream();
    // Without a stream and its buffer there is nothing to encode with.
    if (result_ != 0)
        throw ELameError(ELameError::Start, "beInitStream failed " + std::to_string(result_),
                         result_);

    // Cleaning up on every way out: the read buffer and the unfinished output go with their
    // owners; the stream is closed here.
    struct Closer {
        TLameKSM& k;
        ~Closer() { k.CloseStream(); }
    } closer{*this};

    // One file per call and no list of names: the file events name none.
    if (OnBeginFile) OnBeginFile(*this, 0, "");

    uint64_t total = 0;
    if (!input.Length(total)) throw ELameError(ELameError::Read, "Read Error");

    // A file that cannot be made, written or put in place is the encoder's own error.
    auto writeError = [](const std::system_error& e, const char* message) {
        return ELameError(ELameError::Write, message, 0, e.code().value());
    };
    // A derived name: a link there gives way; what it leads to is never written.
    std::optional<files::Replacement> made;
    try {
        made.emplace(path, files::FinalLink::Replace);
    } catch (const std::system_error& e) {
        throw writeError(e, "Write Error");
    }
    files::Replacement& out = *made;
    auto write = [&](const uint8_t* bytes, uint32_t n, const char* error) {
        try {
            out.Append(bytes, n);
        } catch (const std::system_error& e) {
            throw writeError(e, error);
        }
    };

    const size_t chunk = Mode == MONO ? samplesPerChunk_ : 2 * size_t(samplesPerChunk_);
    // 16-bit words, so the samples handed on are aligned whatever the chunk size.
    std::vector<int16_t> readBuffer(chunk / 2 + 1);
    uint64_t done = 0;
    while (done != total) {
        const size_t n = done + chunk < total ? chunk : static_cast<size_t>(total - done);
        if (input.Read(readBuffer.data(), n) != n) throw ELameError(ELameError::Read, "Read Error");
        uint32_t produced = 0;
        result_ =
            static_cast<int32_t>(beEncodeChunk(stream_, static_cast<uint32_t>(n / 2),
                                               readBuffer.data(), outputBuffer_.data(), &produced));
        if (result_ != 0)
            throw ELameError(ELameError::Encode, "beEncodeChunk failed " + std::to_string(result_),
                             result_);
        write(outputBuffer_.data(), produced, "Write Error");
        done += n;
        progress =
            static_cast<uint16_t>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
        if (OnProgress) OnProgress(*this, progress);
        if (ProcessMessages) ProcessMessages();
    }

    uint32_t produced = 0;
    FinishStream(outputBuffer_.data(), produced);
    if (result_ != 0)
        throw ELameError(ELameError::Finish, "beDeinitStream failed " + std::to_string(result_),
                         result_);
    write(outputBuffer_.data(), produced, "Write error");
    // A stream with a summary frame reserved room for it at its start.
    uint32_t tag = 0;
    if (beInfoTag(stream_, outputBuffer_.data(), bufferSize_, &tag) == 0 && tag > 0) {
        try {
            out.Output().WriteAt(0, outputBuffer_.data(), tag);
        } catch (const std::system_error& e) {
            throw writeError(e, "Write error");
        }
    }
    // The samples' file changed after they were read: this MP3 is of no one recording.
    if (!input.Unchanged()) throw ELameError(ELameError::Read, "Read Error");
    try {
        out.Commit();
    } catch (const std::system_error& e) {
        throw writeError(e, "Write error");
    }

    if (OnEndFile) OnEndFile(*this, 0, "");
    if (OnEndProcess) OnEndProcess(*this);
}
