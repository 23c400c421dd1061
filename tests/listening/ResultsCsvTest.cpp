// SPDX-License-Identifier: GPL-3.0-or-later
// The results file: its exact text for a small digit run and a sentence run,
// the first version still read, an exact round trip of awkward records
// through a real file, and a clear refusal of malformed files.

#include "listening/ResultsCsv.h"

#include "listening/SentenceScoring.h"
#include "listening/TrialList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

TrialRecord trial(const char* stimulus, double snr, const char* answer, double time) {
    TrialRecord t;
    t.stimulus = *DigitTriplet::parse(stimulus);
    t.snrDb = snr;
    t.answer = answer;
    t.right = tripletRight(t.stimulus, answer);
    t.timeSeconds = time;
    t.wordsShown = 3;
    t.wordsRight = digitsRight(t.stimulus, answer);
    return t;
}

TrialRecord sentenceTrial(int sentence, double snr, const char* mask, double time) {
    TrialRecord t;
    t.sentence = sentence;
    t.snrDb = snr;
    t.answer = mask;
    const std::vector<bool> words = *parseWordMask(mask);
    t.right = sentenceRight(words);
    t.wordsShown = static_cast<int>(words.size());
    t.wordsRight = static_cast<int>(std::count(words.begin(), words.end(), true));
    t.timeSeconds = time;
    return t;
}

TestRecord smallRecord() {
    TestRecord record;
    record.seed = 42;
    record.listener = "Marie";
    record.condition = "8 canaux";
    record.parametersText = "rate = 1800\r\nn_chan_ci = 8\r\n";
    record.trials = {trial("358", 0, "358", 2.5), trial("902", -4, "92", 5.25)};
    return record;
}

const std::string kSmallText =
    "# phonara listening test,2\n"
    "# material,digits\n"
    "# seed,42\n"
    "# start_snr_db,0\n"
    "# initial_step_db,4\n"
    "# final_step_db,2\n"
    "# reversals_before_final_step,2\n"
    "# trials,24\n"
    "# reversals_averaged,6\n"
    "# min_snr_db,-30\n"
    "# max_snr_db,30\n"
    "# listener,Marie\n"
    "# condition,8 canaux\n"
    "# parameters,rate = 1800\\r\\n\n"
    "# parameters,n_chan_ci = 8\\r\\n\n"
    "trial,stimulus,snr_db,answer,right,time_s,words_shown,words_right\n"
    "1,358,0,358,1,2.5,3,3\n"
    "2,902,-4,92,0,5.25,3,1\n";

// The same run as the first version of the file wrote it.
const std::string kVersion1Text =
    "# phonara listening test,1\n"
    "# seed,42\n"
    "# start_snr_db,0\n"
    "# initial_step_db,4\n"
    "# final_step_db,2\n"
    "# reversals_before_final_step,2\n"
    "# trials,24\n"
    "# reversals_averaged,6\n"
    "# min_snr_db,-30\n"
    "# max_snr_db,30\n"
    "# listener,Marie\n"
    "# condition,8 canaux\n"
    "# parameters,rate = 1800\\r\\n\n"
    "# parameters,n_chan_ci = 8\\r\\n\n"
    "trial,stimulus,snr_db,answer,right,time_s\n"
    "1,358,0,358,1,2.5\n"
    "2,902,-4,92,0,5.25\n";

TestRecord sentenceRecord() {
    TestRecord record;
    record.material = TestMaterial::Sentences;
    record.seed = 7;
    record.listener = "Paul";
    record.condition = "bilatéral";
    record.parametersText = "rate = 1800\r\n";
    record.earsText = "{\"version\": 1,\n \"left\": {\"kind\": \"implant\"},\n \"right\": {\"kind\": \"implant\"}}\n";
    record.trials = {sentenceTrial(1, 0, "111111", 4.5), sentenceTrial(2, -4, "1101", 9.0),
                     sentenceTrial(12, -2, "0", 12.25)};
    return record;
}

const std::string kSentenceTrials =
    "trial,stimulus,snr_db,answer,right,time_s,words_shown,words_right\n"
    "1,1,0,111111,1,4.5,6,6\n"
    "2,2,-4,1101,0,9,4,3\n"
    "3,12,-2,0,0,12.25,1,0\n";

TEST(ResultsCsv, WritesTheDocumentedText) {
    EXPECT_EQ(resultsCsvText(smallRecord()), kSmallText);
    const std::string sentences = resultsCsvText(sentenceRecord());
    EXPECT_EQ(sentences.substr(0, 48), "# phonara listening test,2\n# material,sentences\n");
    EXPECT_NE(sentences.find("\n# ears,{\"version\": 1,\\n\n# ears, \"left\""), std::string::npos) << sentences;
    EXPECT_EQ(sentences.substr(sentences.find("trial,")), kSentenceTrials);
}

// A file of the first version (digits only, six columns) still reads, as
// the same run: its trials get their counts of digits from the answers.
TEST(ResultsCsv, ReadsTheFirstVersion) {
    std::string error;
    const auto read = parseResultsCsv(kVersion1Text, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, smallRecord());
    EXPECT_EQ(read->trials[1].wordsRight, 1);  // "92" for "902": the 9 only
    // What the first version never had is refused there.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"# seed,42\n", "# material,digits\n# seed,42\n"},
             {"# seed,42\n", "# seed,42\n# ears,{}\n"},
             {"1,358,0,358,1,2.5\n", "1,358,0,358,1,2.5,3,3\n"}}) {
        std::string text = kVersion1Text;
        text.replace(text.find(from), from.size(), to);
        EXPECT_FALSE(parseResultsCsv(text, error)) << to;
    }
}

TEST(ResultsCsv, RoundTripsAwkwardRecordsThroughAFile) {
    TestRecord awkward = smallRecord();
    awkward.seed = UINT64_MAX;
    awkward.rule.startSnrDb = 0.1;
    awkward.rule.finalStepDb = 1.0 / 3.0;
    awkward.rule.minSnrDb = -59.999999999999993;
    awkward.listener = "Élodie, « test » \\n not a line end,\t\x01\x7f";
    awkward.condition = "";
    std::string map;
    for (int i = 0; i < 300; ++i) map += "electrode " + std::to_string(i) + " = \\x41,\r\n# map,\n";
    awkward.mapText = map + std::string(2500, 'z');  // long lines are cut
    awkward.trials = {trial("012", 0.1, "", 0.0), trial("987", -2.0000000000000004, "987", 1.2345678901234567),
                      trial("456", 29.999999999999996, "4", 1e6)};

    const fs::path path = fs::temp_directory_path() / ("phonara-results-" + std::to_string(::getpid()) + ".csv");
    TestRecord emptySentences;
    emptySentences.material = TestMaterial::Sentences;
    for (const TestRecord& record : {smallRecord(), awkward, TestRecord{}, sentenceRecord(), emptySentences}) {
        std::string reason;
        ASSERT_TRUE(writeResultsCsv(record, path.string(), reason)) << reason;
        std::string error;
        const auto read = readResultsCsv(path.string(), error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(*read, record);
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) EXPECT_LE(line.size(), 1100u);
    }
    fs::remove(path);

    // CR LF line ends, as a spreadsheet may save them, read the same.
    std::string crlf;
    for (const char c : kSmallText) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string error;
    const auto read = parseResultsCsv(crlf, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(*read, smallRecord());
}

// A whole run as the window makes it: the seed's list, a listener who gets a
// triplet right below 50 % of the time under -6 dB, the record saved and read
// back. The stimuli come again from the seed, and the answers replayed under
// the rule give again every SNR and the threshold, which the file also shows.
TEST(ResultsCsv, RecordsEnoughToRepeatARun) {
    TestRecord record;
    record.seed = 2024;
    const std::vector<DigitTriplet> list = makeTrialList(record.seed, static_cast<std::size_t>(record.rule.trials));
    AdaptiveTrack track(record.rule);
    std::mt19937_64 listener(5);
    for (std::size_t i = 0; !track.finished(); ++i) {
        const double snr = track.nextSnrDb();
        const bool heard = std::generate_canonical<double, 53>(listener) < 1.0 / (1.0 + std::exp(-(snr + 6.0)));
        const std::string answer = heard ? list[i].text() : "000";
        record.trials.push_back(trial(list[i].text().c_str(), snr, answer.c_str(), 1.5 * static_cast<double>(i + 1)));
        track.record(record.trials.back().right);
    }
    const std::string text = resultsCsvText(record);
    std::string error;
    const auto read = parseResultsCsv(text, error);
    ASSERT_TRUE(read) << error;

    std::vector<DigitTriplet> stimuli;
    for (const TrialRecord& t : read->trials) stimuli.push_back(t.stimulus);
    EXPECT_EQ(stimuli, makeTrialList(read->seed, static_cast<std::size_t>(read->rule.trials)));
    const AdaptiveTrack replayed = replayTrack(*read);
    EXPECT_EQ(replayed.snrsDb(), track.snrsDb());
    const auto estimate = track.estimate();
    ASSERT_TRUE(estimate);
    EXPECT_EQ(replayed.estimate()->thresholdDb, estimate->thresholdDb);
    const std::size_t line = text.find("\n# threshold_db,");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_EQ(std::stod(text.substr(line + 16)), estimate->thresholdDb);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ResultsCsv, RefusesMalformedFilesWithAClearMessage) {
    std::vector<std::pair<std::string, std::string>> cases = {
        {"", "n'est pas un fichier de résultats"},
        {"a,b,c\n1,2,3\n", "n'est pas un fichier de résultats"},
        {replaced(kSmallText, "test,2", "test,3"), "version plus récente"},
        {replaced(kSmallText, "# material,digits\n", ""), "ligne 2 : « # material,digits »"},
        {replaced(kSmallText, "material,digits", "material,words"), "ligne 2 : « # material,digits »"},
        {replaced(kSmallText, "# seed,42\n", "# seed,42\n# colour,blue\n"), "ligne 4 : réglage inconnu « colour »"},
        {replaced(kSmallText, "# seed,42\n", "# seed,42\n# seed,43\n"), "« seed » répété"},
        {replaced(kSmallText, "# listener,Marie\n", "# listener\n"), "ligne 12 : réglage sans valeur"},
        {replaced(kSmallText, "# trials,24\n", ""), "« trials » manque"},
        {replaced(kSmallText, "# seed,42", "# seed,-1"), "« seed » illisible"},
        {replaced(kSmallText, "# seed,42", "# seed,18446744073709551616"), "« seed » illisible"},
        {replaced(kSmallText, "# min_snr_db,-30", "# min_snr_db,-3O"), "« min_snr_db » illisible"},
        {replaced(kSmallText, "# start_snr_db,0", "# start_snr_db,nan"), "« start_snr_db » illisible"},
        {replaced(kSmallText, "# reversals_averaged,6", "# reversals_averaged,5"), "pair"},
        {replaced(kSmallText, "\\r\\n\n", "\\q\n"), "ligne 14 : échappement invalide"},
        {replaced(kSmallText, "\\r\\n\n", "\\x4\n"), "ligne 14 : échappement invalide"},
        {replaced(kSmallText, "Marie", "Ma\trie"), "ligne 12 : échappement invalide ou caractère de contrôle"},
        {replaced(kSmallText, "answer,right", "right,answer"), "ligne 16 : colonnes attendues"},
        {kSmallText.substr(0, kSmallText.find("trial,")), "la ligne des colonnes manque"},
        {replaced(kSmallText, "1,358,0,358,1,2.5,3,3", "1,358,0,358,1,2.5,3"), "ligne 17 : 8 champs attendus, 7"},
        {replaced(kSmallText, "2,902", "3,902"), "ligne 18 : essai numéro 2 attendu"},
        {replaced(kSmallText, "1,358,0", "1,35a,0"), "ligne 17 : le stimulus"},
        {replaced(kSmallText, "1,358,0,", "1,358,inf,"), "ligne 17 : RSB"},
        {replaced(kSmallText, "2,902,-4", "2,902,-31"), "ligne 18 : RSB"},
        {replaced(kSmallText, ",92,0,", ",9234,0,"), "ligne 18 : la réponse"},
        {replaced(kSmallText, ",92,0,", ",9a,0,"), "ligne 18 : la réponse"},
        {replaced(kSmallText, ",92,0,", ",92,2,"), "ligne 18 : « right »"},
        {replaced(kSmallText, "5.25", "-5.25"), "ligne 18 : temps"},
        {replaced(kSmallText, "# trials,24", "# trials,1"), "ligne 18 : plus d'essais que les 1 prévus"},
        {replaced(kSmallText, "Marie", std::string(5000, 'x')), "ligne 12 : ligne de plus de 4096"},
        {kSmallText + std::string(kMaxResultsFileBytes, '\n'), "plus de 8 Mo"},
        {replaced(kSmallText, "2.5,3,3", "2.5,2,3"), "ligne 17 : nombres de mots"},
        {replaced(kSmallText, "2.5,3,3", "2.5,4,3"), "ligne 17 : un essai de chiffres montre 3"},
    };
    // Sentence trials: a number for the stimulus, a mask that agrees with
    // its counts and with the rule that a sentence is right only when whole.
    const std::string sentences = resultsCsvText(sentenceRecord());
    const std::vector<std::pair<std::string, std::string>> sentenceCases = {
        {"1,1,0,111111,1,4.5,6,6", "1,501,0,111111,1,4.5,6,6"},     // at most 500 sentences
        {"1,1,0,111111,1,4.5,6,6", "1,0,0,111111,1,4.5,6,6"},       // numbered from 1
        {"1,1,0,111111,1,4.5,6,6", "1,1,0,111121,1,4.5,6,6"},       // 0 or 1 per word
        {"1,1,0,111111,1,4.5,6,6", "1,1,0,,1,4.5,0,0"},             // no word
        {"1,1,0,111111,1,4.5,6,6", "1,1,0,11111111111,1,4.5,11,11"},  // over ten words
        {"1,1,0,111111,1,4.5,6,6", "1,1,0,111111,1,4.5,6,5"},       // the count of right words
        {"1,1,0,111111,1,4.5,6,6", "1,1,0,111111,1,4.5,5,5"},       // the count of words
        {"2,2,-4,1101,0,9,4,3", "2,2,-4,1101,1,9,4,3"},             // right with a word wrong
    };
    for (const auto& [from, to] : sentenceCases)
        cases.emplace_back(replaced(sentences, from, to), "ligne ");
    for (const auto& [text, message] : cases) {
        std::string error;
        EXPECT_FALSE(parseResultsCsv(text, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << "expected « " << message << " », got « " << error << " »";
    }
}

TEST(ResultsCsv, ReportsFilesThatCannotBeRead) {
    for (const std::string& path : {std::string("/nonexistent/results.csv"), fs::temp_directory_path().string(),
                                   std::string("/dev/zero")}) {
        std::string error;
        EXPECT_FALSE(readResultsCsv(path, error)) << path;
        EXPECT_NE(error.find("Impossible de lire « " + path + " »"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace phonara
