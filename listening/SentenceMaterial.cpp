// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/SentenceMaterial.h"

#include "i18n/Translate.h"
#include "listening/AdaptiveRule.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace phonara {

namespace {

// The length of the well-formed UTF-8 sequence at `i` (no overlong forms,
// no surrogates, nothing above U+10FFFF), or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    unsigned lowest = 0x80, highest = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lowest = 0xA0;
        if (b == 0xED) highest = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lowest = 0x90;
        if (b == 0xF4) highest = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    if (at(i + 1) < lowest || at(i + 1) > highest) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return n;
}

// The separators: space, tab, no-break space, narrow no-break space.
std::size_t separatorAt(std::string_view text, std::size_t i) {
    if (text[i] == ' ' || text[i] == '\t') return 1;
    if (text.substr(i, 2) == "\xC2\xA0") return 2;
    if (text.substr(i, 3) == "\xE2\x80\xAF") return 3;
    return 0;
}

// Punctuation left out at the ends of a word (ASCII, and the guillemets,
// ellipsis and typographic quotes and dashes of French text).
constexpr std::string_view kAsciiPunctuation = ".,;:!?\"'()[]-";
constexpr std::string_view kWidePunctuation[] = {"«", "»", "…", "’", "‘", "“", "”", "–", "—"};

std::size_t punctuationAtStart(std::string_view word) {
    if (!word.empty() && kAsciiPunctuation.find(word.front()) != std::string_view::npos) return 1;
    for (const std::string_view p : kWidePunctuation)
        if (word.substr(0, p.size()) == p) return p.size();
    return 0;
}

std::size_t punctuationAtEnd(std::string_view word) {
    if (!word.empty() && kAsciiPunctuation.find(word.back()) != std::string_view::npos) return 1;
    for (const std::string_view p : kWidePunctuation)
        if (word.size() >= p.size() && word.substr(word.size() - p.size()) == p) return p.size();
    return 0;
}

}  // namespace

std::vector<std::string> sentenceWords(const std::string& line) {
    std::vector<std::string> words;
    const std::string_view text(line);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t skip = separatorAt(text, i);
        if (skip > 0) {
            i += skip;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && separatorAt(text, end) == 0) end += std::max<std::size_t>(1, utf8Length(text, end));
        std::string_view word = text.substr(i, std::min(end, text.size()) - i);
        while (std::size_t n = punctuationAtStart(word)) word.remove_prefix(n);
        while (std::size_t n = punctuationAtEnd(word)) word.remove_suffix(n);
        if (!word.empty()) words.emplace_back(word);
        i = end;
    }
    return words;
}

SentenceMaterial findSentenceMaterial(const std::string& folder) {
    namespace fs = std::filesystem;
    SentenceMaterial material;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        material.message = formatText(translate("« %s » n'est pas un dossier."), folder.c_str());
        return material;
    }
    const std::string transcript = (fs::path(folder) / kTranscriptFileName).string();
    if (!fs::is_regular_file(transcript, error)) {
        material.message = formatText(
            translate("Il manque dans le dossier « %s » le fichier phrases.txt, qui donne le texte de chaque "
                      "phrase (une ligne par phrase, la ligne 1 pour 1.wav, la ligne 2 pour 2.wav...)."),
            folder.c_str());
        return material;
    }
    std::ifstream in(transcript, std::ios::binary);
    std::string text;
    char buffer[16384];
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxTranscriptBytes) {
            material.message =
                formatText(translate("Le fichier « %s » dépasse %zu Ko : ce n'est pas une liste de phrases."),
                           transcript.c_str(), kMaxTranscriptBytes / 1024);
            return material;
        }
    }
    if (in.bad()) {
        material.message = formatText(translate("Le fichier « %s » ne peut pas être lu."), transcript.c_str());
        return material;
    }
    std::string_view rest(text);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (rest.empty()) {
        material.message = formatText(translate("Le fichier « %s » ne contient aucune phrase."), transcript.c_str());
        return material;
    }
    std::vector<Sentence> sentences;
    std::size_t number = 0;
    for (;;) {
        ++number;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number > static_cast<std::size_t>(AdaptiveRule::kMaxTrials)) {
            material.message = formatText(translate("Fichier « %s », ligne %zu : plus de 500 phrases."),
                transcript.c_str(), number);
            return material;
        }
        if (line.size() > kMaxSentenceBytes) {
            material.message = formatText(translate("Fichier « %s », ligne %zu : phrase de plus de 400 octets."),
                transcript.c_str(), number);
            return material;
        }
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t n = utf8Length(line, i);
            const auto byte = static_cast<unsigned char>(line[i]);
            if (n == 0) {
                material.message = formatText(translate("Fichier « %s », ligne %zu : le texte n'est pas en UTF-8."),
                    transcript.c_str(), number);
                return material;
            }
            if ((byte < 0x20 && line[i] != '\t') || byte == 0x7f) {
                material.message = formatText(translate("Fichier « %s », ligne %zu : caractère de contrôle."),
                    transcript.c_str(), number);
                return material;
            }
            i += n;
        }
        Sentence sentence;
        sentence.text = std::string(line);
        sentence.words = sentenceWords(sentence.text);
        if (sentence.words.empty()) {
            material.message = formatText(translate("Fichier « %s », ligne %zu : ligne sans aucun mot."),
                transcript.c_str(), number);
            return material;
        }
        if (sentence.words.size() > kMaxSentenceWords) {
            material.message = formatText(translate("Fichier « %s », ligne %zu : plus de 10 mots."),
                transcript.c_str(), number);
            return material;
        }
        const fs::path recording = fs::path(folder) / (std::to_string(number) + ".wav");
        if (!fs::is_regular_file(recording, error)) {
            material.message = formatText(translate("Fichier « %s », ligne %zu : l'enregistrement « %s » manque."),
                                          transcript.c_str(), number, recording.filename().string().c_str());
            return material;
        }
        sentence.path = recording.string();
        sentences.push_back(std::move(sentence));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    material.sentences = std::move(sentences);
    material.ok = true;
    return material;
}

}  // namespace phonara
