// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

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

// Splits CSV text into records of fields. A record left open at the end of
// the text (an unclosed quote, no final line end) is dropped: it is a row
// whose write did not finish.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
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
            record.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            record.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(record));
            record.clear();
        } else {
            field += c;
        }
    }
    return records;
}

}  // namespace

const std::vector<std::string>& Manifest::columns() {
    static const std::vector<std::string> names = {
        "input", "input_sha256", "output", "par", "output_sha256", "status", "message", "seed", "noise",
        "base_seed", "rate", "fMin", "fMax", "length_ci", "n_chan_ci", "n_inserted_ch", "n_on", "interact_decay",
        "envelopeDetection", "synchronization", "eas", "cutoff_freq", "freq_shift", "version", "duration_s",
        "processing_s"};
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
    std::vector<std::string> f = {r.input,   r.inputSha256, r.output,  r.paramFile, r.outputSha256,
                                  r.status,  r.message,     r.seed,    r.noise,     r.baseSeed};
    f.insert(f.end(), r.params.begin(), r.params.end());
    f.insert(f.end(), {r.version, r.durationSeconds, r.processingSeconds});
    return f;
}

bool Manifest::append(const ManifestRow& row, std::string& error) const {
    const std::string line = csvLine(fields(row));
    const std::lock_guard<std::mutex> lock(appendMutex);
    const Descriptor file{::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)};
    if (file.fd < 0) {
        error = "on n'a pas pu ouvrir le manifeste " + path_ + " : " + std::strerror(errno);
        return false;
    }
    int locked;
    do {
        locked = ::flock(file.fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    struct stat info {};
    if (locked != 0 || ::fstat(file.fd, &info) != 0) {
        error = "on n'a pas pu verrouiller le manifeste " + path_ + " : " + std::strerror(errno);
        return false;
    }
    const std::string text = info.st_size == 0 ? csvLine(columns()) + line : line;
    if (!writeAll(file.fd, text)) {
        error = "on n'a pas pu écrire dans le manifeste " + path_ + " : " + std::strerror(errno);
        return false;
    }
    return true;
}

bool Manifest::read(std::vector<ManifestRow>& rows, std::string& error) const {
    rows.clear();
    std::error_code ec;
    if (!std::filesystem::exists(path_, ec) && !ec) return true;  // a new batch
    std::ifstream in(path_, std::ios::binary);
    if (!in || std::filesystem::is_directory(path_, ec)) {
        error = "on n'a pas pu lire le manifeste " + path_;
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        error = "on n'a pas pu lire le manifeste " + path_;
        return false;
    }
    if (text.empty()) return true;
    const auto records = parseCsv(text);
    if (records.empty() || records.front() != columns()) {
        error = "le fichier " + path_ + " n'est pas un manifeste de phonara-sim (en-tête inattendu)";
        return false;
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
        const std::vector<std::string>& f = records[i];
        if (f.size() != columns().size()) continue;
        ManifestRow r;
        std::size_t k = 0;
        for (std::string* field : {&r.input, &r.inputSha256, &r.output, &r.paramFile, &r.outputSha256, &r.status,
                                   &r.message, &r.seed, &r.noise, &r.baseSeed})
            *field = f[k++];
        for (std::string& value : r.params) value = f[k++];
        r.version = f[k++];
        r.durationSeconds = f[k++];
        r.processingSeconds = f[k++];
        rows.push_back(std::move(r));
    }
    return true;
}

}  // namespace phonara
