// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Manifest.h"

#include "i18n/Translate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace phonara {

namespace {

std::mutex appendMutex;

// Closes a file descriptor (and so releases its flock) when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string quoted(const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
    std::string q = "\"";
    for (char c : field) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The fields of one whole CSV record (its line ends removed), or nothing when
// its quotes do not close.
std::optional<std::vector<std::string>> parseRecord(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            inQuotes = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field += c;
        }
    }
    if (inQuotes) return std::nullopt;
    fields.push_back(std::move(field));
    return fields;
}

bool quotesOpen(const std::string& line, bool open) {
    for (char c : line)
        if (c == '"') open = !open;
    return open;
}

// The header of the first manifests, whose rows had no digests of the .par
// and figure and no build: recognised to say why they are not resumed.
const std::vector<std::string>& firstColumns() {
    static const std::vector<std::string> names = {
        "input", "input_sha256", "output", "par", "output_sha256", "status", "message", "seed", "noise",
        "base_seed", "rate", "fMin", "fMax", "length_ci", "n_chan_ci", "n_inserted_ch", "n_on", "interact_decay",
        "envelopeDetection", "synchronization", "eas", "cutoff_freq", "freq_shift", "version", "duration_s",
        "processing_s"};
    return names;
}

// Physical lines of a file descriptor, each at most `cap` bytes (without
// its LF); never holds more than one line and one block.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd), block_(1 << 16) {}

    enum class Result { Line, End, TooLong, Error };

    Result next(std::string& line, std::size_t cap) {
        line.clear();
        for (;;) {
            if (at_ == size_) {
                const ssize_t n = ::read(fd_, block_.data(), block_.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return Result::Error;
                if (n == 0) return line.empty() && !partial_ ? Result::End : finishLast(line);
                at_ = 0;
                size_ = static_cast<std::size_t>(n);
            }
            const char* begin = block_.data() + at_;
            const void* lf = std::memchr(begin, '\n', size_ - at_);
            const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : size_ - at_;
            if (line.size() + take > cap) return Result::TooLong;
            line.append(begin, take);
            at_ += take;
            if (lf) {
                ++at_;
                partial_ = false;
                lastEnded_ = true;
                return Result::Line;
            }
            partial_ = true;
        }
    }
    // Whether the last line returned ended with a line feed.
    bool lastEnded() const { return lastEnded_; }

private:
    Result finishLast(std::string&) {
        partial_ = false;
        lastEnded_ = false;
        return Result::Line;
    }

    int fd_;
    std::vector<char> block_;
    std::size_t at_ = 0, size_ = 0;
    bool partial_ = false;
    bool lastEnded_ = true;
};

// Opens `path` for reading without waiting (a named pipe) and checks that it
// is a regular file. -1 with `missing` set when there is no such file.
int openManifest(const std::string& path, bool& missing, std::string& error) {
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            missing = true;
        } else {
            error = formatText(translate("on n'a pas pu lire le manifeste %s : %s"), path.c_str(), std::strerror(errno));
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = formatText(translate("le manifeste %s n'est pas un fichier ordinaire (dossier, tube ou périphérique)"), path.c_str());
        return -1;
    }
    return fd;
}

}  // namespace

const std::vector<std::string>& Manifest::columns() {
    static const std::vector<std::string> names = {
        "input", "input_sha256", "output", "par", "output_sha256", "par_sha256", "figure", "figure_sha256",
        "status", "message", "seed", "noise", "base_seed", "rate", "fMin", "fMax", "length_ci", "n_chan_ci",
        "n_inserted_ch", "n_on", "interact_decay", "envelopeDetection", "synchronization", "eas", "cutoff_freq",
        "freq_shift", "version", "build", "decoders", "duration_s", "processing_s",
        "map_sha256", "map", "stoi", "estoi", "ncm",
        "noise_sha256", "snr_db", "noise_offset", "ears_sha256"};
    return names;
}

std::string Manifest::csvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += quoted(fields[i]);
    }
    return line + "\n";
}

std::vector<std::string> Manifest::fields(const ManifestRow& r) {
    std::vector<std::string> f = {r.input,  r.inputSha256, r.output, r.paramFile, r.outputSha256,
                                  r.parSha256, r.figure, r.figureSha256, r.status, r.message,
                                  r.seed,   r.noise,       r.baseSeed};
    f.insert(f.end(), r.params.begin(), r.params.end());
    f.insert(f.end(), {r.version, r.build, r.decoders, r.durationSeconds, r.processingSeconds, r.mapSha256, r.map, r.stoi,
                    r.estoi, r.ncm, r.noiseSha256, r.snrDb, r.noiseOffset, r.earsSha256});
    return f;
}

bool Manifest::append(const ManifestRow& row, std::string& error) const {
    const std::string line = csvLine(fields(row));
    const std::lock_guard<std::mutex> lock(appendMutex);
    // Read and write: the last byte tells whether the row before was cut
    // short. Not blocking on a named pipe, which is refused below.
    const Descriptor file{::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666)};
    if (file.fd < 0) {
        error = formatText(translate("on n'a pas pu ouvrir le manifeste %s : %s"), path_.c_str(), std::strerror(errno));
        return false;
    }
    struct stat kind {};
    if (::fstat(file.fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        error = formatText(translate("le manifeste %s n'est pas un fichier ordinaire (dossier, tube ou périphérique)"), path_.c_str());
        return false;
    }
    int locked;
    do {
        locked = ::flock(file.fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat info {};
    if (locked != 0 || ::fstat(file.fd, &info) != 0) {
        error = formatText(translate("on n'a pas pu verrouiller le manifeste %s : %s"), path_.c_str(), std::strerror(errno));
        return false;
    }
    std::string text = info.st_size == 0 ? csvLine(columns()) + line : line;
    // A row cut short (a full disk, a killed writer on a network file system)
    // ends without its line feed: this row must not be glued onto it.
    if (info.st_size > 0) {
        char last = '\n';
        ssize_t n;
        do {
            n = ::pread(file.fd, &last, 1, info.st_size - 1);
        } while (n < 0 && errno == EINTR);
        if (n != 1) {
            error = formatText(translate("on n'a pas pu lire le manifeste %s : %s"), path_.c_str(), std::strerror(errno));
            return false;
        }
        if (last != '\n') text.insert(0, 1, '\n');
    }
    if (!writeAll(file.fd, text)) {
        error = formatText(translate("on n'a pas pu écrire dans le manifeste %s : %s"), path_.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

namespace {

ManifestRow rowOf(std::vector<std::string>& f) {
    ManifestRow r;
    std::size_t k = 0;
    for (std::string* field : {&r.input, &r.inputSha256, &r.output, &r.paramFile, &r.outputSha256, &r.parSha256,
                               &r.figure, &r.figureSha256, &r.status, &r.message, &r.seed, &r.noise, &r.baseSeed})
        *field = std::move(f[k++]);
    for (std::string& value : r.params) value = std::move(f[k++]);
    for (std::string* field : {&r.version, &r.build, &r.decoders, &r.durationSeconds, &r.processingSeconds,
                               &r.mapSha256, &r.map, &r.stoi, &r.estoi, &r.ncm, &r.noiseSha256,
                               &r.snrDb, &r.noiseOffset, &r.earsSha256})
        *field = std::move(f[k++]);
    return r;
}

// Reads the header, then hands every whole row to `visit`.
bool readManifest(const std::string& path, bool headerOnly, const std::function<void(ManifestRow&&)>& visit,
                  std::string& error) {
    bool missing = false;
    const Descriptor file{openManifest(path, missing, error)};
    if (file.fd < 0) return missing;  // a missing file is a new batch
    LineReader lines(file.fd);
    const auto unreadable = [&] {
        error = formatText(translate("on n'a pas pu lire le manifeste %s : %s"), path.c_str(), std::strerror(errno));
        return false;
    };
    const auto notManifest = [&](const std::string& why) {
        error = formatText(translate("le fichier %s n'est pas un manifeste de phonara-sim (%s)"), path.c_str(), why.c_str());
        return false;
    };

    // The header first, read no further than its own length.
    const std::string header = Manifest::csvLine(Manifest::columns());
    std::string line;
    switch (lines.next(line, header.size() + 1)) {
        case LineReader::Result::End: return true;  // empty: a new batch
        case LineReader::Result::Error: return unreadable();
        case LineReader::Result::TooLong: return notManifest(translate("en-tête inattendu"));
        case LineReader::Result::Line: break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line + "\n" != header) {
        std::vector<std::string> beforeEars = Manifest::columns();
        beforeEars.pop_back();
        if (line + "\n" == Manifest::csvLine(beforeEars))
            error = formatText(translate("le manifeste %s a été écrit par une version antérieure de phonara-sim, sans "
                                         "la colonne ears_sha256 ; commencez un nouveau manifeste"),
                               path.c_str());
        else if (line + "\n" == Manifest::csvLine(firstColumns()))
            error = formatText(translate("le manifeste %s a été écrit par une version antérieure de phonara-sim, qui "
                                         "n'enregistrait ni la compilation ni les empreintes du .par et de la "
                                         "figure ; commencez un nouveau manifeste"),
                               path.c_str());
        else
            notManifest(translate("en-tête inattendu"));
        return false;
    }
    if (headerOnly) return true;

    // The physical lines of the record being read. A record whose quotes
    // never close, or that has another width, loses its first line only (a
    // row cut short, with the next row after it) and the rest is read again.
    std::deque<std::string> pending;
    std::size_t pendingBytes = 0;
    bool open = false;  // whether the pending lines leave a quoted field open
    const std::size_t width = Manifest::columns().size();
    const auto feed = [&](std::string&& physical) {
        std::deque<std::string> queue;
        queue.push_back(std::move(physical));
        while (!queue.empty()) {
            pendingBytes += queue.front().size() + 1;
            open = quotesOpen(queue.front(), open);
            pending.push_back(std::move(queue.front()));
            queue.pop_front();
            if (open && pendingBytes <= Manifest::kMaxLineBytes) continue;
            std::optional<std::vector<std::string>> fields;
            if (!open) {
                std::string text;
                for (std::size_t i = 0; i < pending.size(); ++i) text += (i ? "\n" : "") + pending[i];
                if (!text.empty() && text.back() == '\r') text.pop_back();
                fields = parseRecord(text);
            }
            if (fields && fields->size() == width) {
                visit(rowOf(*fields));
            } else if (pending.size() > 1) {
                pending.pop_front();
                for (auto it = pending.rbegin(); it != pending.rend(); ++it) queue.push_front(std::move(*it));
            }
            pending.clear();
            pendingBytes = 0;
            open = false;
        }
    };
    for (;;) {
        switch (lines.next(line, Manifest::kMaxLineBytes)) {
            case LineReader::Result::Error: return unreadable();
            case LineReader::Result::TooLong: return notManifest(translate("ligne de plus de 1 Mio"));
            case LineReader::Result::Line:
                // A last line without its line feed is a row whose writing did not finish.
                if (lines.lastEnded()) feed(std::move(line));
                continue;
            case LineReader::Result::End: break;
        }
        break;
    }
    // What is still open at the end: its first line is cut short, the rest is read again.
    while (!pending.empty()) {
        std::deque<std::string> rest = std::move(pending);
        pending.clear();
        pendingBytes = 0;
        open = false;
        rest.pop_front();
        for (std::string& l : rest) feed(std::move(l));
    }
    return true;
}

}  // namespace

bool Manifest::checkHeader(std::string& error) const {
    return readManifest(path_, true, [](ManifestRow&&) {}, error);
}

bool Manifest::read(const std::function<void(ManifestRow&&)>& visit, std::string& error) const {
    return readManifest(path_, false, visit, error);
}

bool Manifest::read(std::vector<ManifestRow>& rows, std::string& error) const {
    rows.clear();
    std::size_t bytes = 0;
    bool tooBig = false;
    const bool ok = readManifest(path_, false, [&](ManifestRow&& row) {
        if (tooBig) return;
        for (const std::string& field : fields(row)) bytes += field.size() + sizeof(std::string);
        if (bytes > kMaxReadBytes) {
            tooBig = true;
            return;
        }
        rows.push_back(std::move(row));
    }, error);
    if (ok && tooBig) {
        rows.clear();
        error = formatText(translate("le manifeste %s est trop grand pour être lu (plus de 256 Mio de lignes)"), path_.c_str());
        return false;
    }
    return ok;
}

}  // namespace phonara
