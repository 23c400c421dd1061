// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim end to end: the real executable on WAV files made by sox.

#include "batch/BatchSimulator.h"
#include "dsp/NoiseGenerator.h"
#include "params/ParamFile.h"
#include "tests/cli/PhonaraSimFixture.h"
#include "params/SimParams.h"
#include "sound/MessageSink.h"
#include "sound/SoundDoc.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <cctype>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace phonara {
namespace {

namespace fs = std::filesystem;

using test::SimRun;

// Shell words and whole files, as the sound tests have them.
std::string quote(const std::string& s) { return test::shellQuote(s); }
std::string slurp(const fs::path& path) { return test::slurp(path.string()); }

class PhonaraSim : public test::PhonaraSimFixture {
protected:
    SimRun run(const std::string& args, const std::string& environment = "") const { return sim(args, environment); }

    // A short spoken-like sound: a gliding tone with a vowel-ish second partial.
    fs::path makeSound(const std::string& name, const std::string& soxArgs =
                                                    "-r 16000 -b 16 -c 1 {} synth 0.4 sine 200-900 sine 1300") {
        const fs::path path = dir_ / name;
        std::string args = soxArgs;
        args.replace(args.find("{}"), 2, quote(path.string()));
        EXPECT_EQ(std::system(("sox -n " + args + " 2>/dev/null").c_str()), 0);
        return path;
    }
};

TEST_F(PhonaraSim, HelpVersionAndUsageErrors) {
    SimRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--output-dir", "--params", "--set", "--seed", "--jobs", "--force", "--quiet",
                               "--print-params", "--version", "--figure"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(run("--version").status, 0);

    EXPECT_EQ(run("--nope x.wav").status, 2);
    EXPECT_EQ(run("").status, 2);
    SimRun refused = run("--set fMax=400 x.wav");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("fMax doit être entre 500 et 10000"), std::string::npos) << refused.err;
    EXPECT_EQ(run("-p " + quote((dir_ / "absent.par").string()) + " x.wav").status, 2);
    EXPECT_EQ(run("-o " + quote((dir_ / "absent").string()) + " x.wav").status, 2);
}

TEST_F(PhonaraSim, PrintParamsShowsTheEffectiveFileText) {
    SimRun defaults = run("--print-params");
    EXPECT_EQ(defaults.status, 0);
    EXPECT_EQ(defaults.out, paramFileText(SimParams()));

    const fs::path par = dir_ / "p.par";
    std::ofstream(par, std::ios::binary) << "n_chan_ci = 8\nfMin = 1000\nunknown = 3\nrate = 99999\n";
    // The file first, then the settings in order, each through its setter's rules.
    SimRun r = run("-p " + quote(par.string()) + " --set n_chan_ci=20 --set n_inserted_ch=10 --print-params");
    EXPECT_EQ(r.status, 0) << r.err;
    SimParams expected;
    expected.n_chan_ci.set(8);
    expected.fMin.set(1000);
    expected.n_chan_ci.set(20);
    expected.n_inserted_ch.set(10);
    EXPECT_EQ(r.out, paramFileText(expected));
}

TEST_F(PhonaraSim, WritesTheProcessedSoundAndItsParameters) {
    const fs::path input = makeSound("voix.wav");
    SimRun r = run("-q " + quote(input.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "phonara-sim: Bilan : 1 simulée, 0 sautée (déjà faite), 0 en échec.\n");

    WavFile wav;
    ASSERT_TRUE(wav.openForReading((dir_ / "voix_cis0.wav").string()));
    EXPECT_EQ(wav.channels(), 1);
    EXPECT_EQ(wav.sampleRate(), 20000u);
    EXPECT_EQ(wav.bitsPerSample(), 16);
    EXPECT_EQ(wav.dataLength(), 2u * 8000);  // 0.4 s at 20000 Hz
    EXPECT_EQ(slurp(dir_ / "voix_cis0.par"), paramFileText(SimParams()));
    // Nothing else left behind: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 5);  // + stdout, stderr
}

TEST_F(PhonaraSim, AnEmptySynthesisRangeIsAWarningNotAFailure) {
    const fs::path a = makeSound("a.wav");
    const std::string shallow = "--set freq_shift=1 --set length_ci=1 --set n_inserted_ch=1 --set n_chan_ci=";
    // 14 electrodes on 1 mm: the last inserted one maps above 9900 Hz.
    const SimRun empty = run("-q " + shallow + "14 " + quote(a.string()));
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.err.find("La plage de synthèse est vide (de 9904 Hz à 9900 Hz)"), std::string::npos)
        << empty.err;
    EXPECT_TRUE(fs::exists(dir_ / "a_cis0.wav"));
    const SimRun kept = run("-q --force " + shallow + "13 " + quote(a.string()));
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err.find("plage de synthèse"), std::string::npos) << kept.err;
}

TEST_F(PhonaraSim, ResultsDependOnlyOnInputParametersAndSeed) {
    const fs::path a = makeSound("a.wav");
    const fs::path b = makeSound("b.wav", "-r 22050 -b 16 -c 2 {} synth 0.3 sine 300 sine 2500");
    const fs::path c = makeSound("c.wav", "-r 20000 -b 16 -c 1 {} synth 0.3 pinknoise");
    const fs::path one = dir_ / "one", two = dir_ / "two", seeded = dir_ / "seeded";
    for (const fs::path& d : {one, two, seeded}) fs::create_directory(d);
    const std::string abc = quote(a.string()) + " " + quote(b.string()) + " " + quote(c.string());
    const std::string cba = quote(c.string()) + " " + quote(b.string()) + " " + quote(a.string());

    ASSERT_EQ(run("-q -j 1 -o " + quote(one.string()) + " " + abc).status, 0);
    ASSERT_EQ(run("-q -j 2 -o " + quote(two.string()) + " " + cba).status, 0);
    ASSERT_EQ(run("-q --seed 2 -o " + quote(seeded.string()) + " " + abc).status, 0);
    for (const char* name : {"a_cis0.wav", "b_cis0.wav", "c_cis0.wav"}) {
        const std::string first = slurp(one / name);
        EXPECT_GT(first.size(), 44u);
        EXPECT_EQ(first, slurp(two / name)) << name;
        EXPECT_NE(first, slurp(seeded / name)) << name;
    }
}

// With the default seed a result is what the desktop program saves after
// opening that file and simulating it once right after start-up.
TEST_F(PhonaraSim, MatchesTheDesktopProgramsFirstSimulation) {
    class Quiet : public MessageSink {
    public:
        void show(const std::string&) override {}
    } quiet;
    const fs::path input = makeSound("voix.wav", "-r 44100 -b 16 -c 2 {} synth 0.5 sine 220-880 sine 1500");
    const fs::path desktopDir = dir_ / "desktop";
    fs::create_directory(desktopDir);

    NoiseGenerator::resetShared();
    SimParams params;
    params.n_chan_ci.set(10);
    params.synchronization.set(0.5);
    SoundDoc doc(quiet, input.string());
    ASSERT_EQ(doc.getState(), SoundState::Loaded);
    std::unique_ptr<SoundDoc> processed = doc.deriveProcessed(params);
    ASSERT_TRUE(processed->saveAs((desktopDir / "voix_cis0.wav").string()));

    SimRun r = run("-q --set n_chan_ci=10 --set synchronization=0.5 " + quote(input.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir_ / "voix_cis0.wav"), slurp(desktopDir / "voix_cis0.wav"));
}

TEST_F(PhonaraSim, NeverOverwritesWithoutForceAndGoesOnWithTheOtherInputs) {
    const fs::path a = makeSound("a.wav");
    const fs::path b = makeSound("b.wav");
    std::ofstream(dir_ / "a_cis0.wav") << "precious";
    const fs::path text = dir_ / "notes.wav";
    std::ofstream(text) << "not a sound";

    SimRun r = run("-q " + quote(a.string()) + " " + quote(text.string()) + " " + quote(b.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir_ / "a_cis0.wav"), "precious");
    EXPECT_NE(r.err.find("a_cis0.wav existe déjà"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("On n'a pas pu ouvrir le fichier " + text.string()), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "b_cis0.wav"));

    SimRun forced = run("-q --force " + quote(a.string()));
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(slurp(dir_ / "a_cis0.wav"), "precious");
}

TEST_F(PhonaraSim, FigureBesideEachResultInEachFormat) {
    const fs::path a = makeSound("a.wav");
    ASSERT_EQ(run("-q " + quote(a.string())).status, 0);
    const std::string plainResult = slurp(dir_ / "a_cis0.wav");
    const std::pair<const char*, std::string> formats[] = {
        {"png", "\x89PNG\r\n"}, {"svg", "<?xml"}, {"PDF", "%PDF-"}};
    for (const auto& [format, magic] : formats) {
        SimRun r = run("-q --force --figure " + std::string(format) + " " + quote(a.string()));
        ASSERT_EQ(r.status, 0) << r.err;
        std::string extension = format;
        for (char& c : extension) c = static_cast<char>(std::tolower(c));
        const std::string figure = slurp(dir_ / ("a_cis0." + extension));
        EXPECT_EQ(figure.substr(0, magic.size()), magic) << format;
        EXPECT_GT(figure.size(), 10000u) << format;
        // Drawing the figure changes nothing in the result.
        EXPECT_EQ(slurp(dir_ / "a_cis0.wav"), plainResult) << format;
    }
    // An existing figure is kept without --force, like the other results.
    fs::remove(dir_ / "a_cis0.wav");
    fs::remove(dir_ / "a_cis0.par");
    std::ofstream(dir_ / "a_cis0.png") << "precious";
    SimRun kept = run("-q --figure png " + quote(a.string()));
    EXPECT_EQ(kept.status, 1);
    EXPECT_NE(kept.err.find("a_cis0.png existe déjà"), std::string::npos) << kept.err;
    EXPECT_EQ(slurp(dir_ / "a_cis0.png"), "precious");
    SimRun wrong = run("--figure jpeg " + quote(a.string()));
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("--figure attend png, svg ou pdf"), std::string::npos) << wrong.err;
}

TEST_F(PhonaraSim, AFailedWriteLeavesNoTruncatedResultAndNoLeftovers) {
    const fs::path a = makeSound("a.wav");
    const fs::path out = dir_ / "out";
    // A folder where the result should go cannot be replaced, even with --force
    // and even by root: the write fails after the samples went to the temporary file.
    fs::create_directories(out / "a_cis0.wav");
    std::ofstream(out / "a_cis0.wav" / "precious") << "precious";

    SimRun r = run("-q --force -o " + quote(out.string()) + " " + quote(a.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a_cis0.wav"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(out / "a_cis0.wav" / "precious"), "precious");
    // Only the blocking folder is there: no temporary file and no parameter file.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_F(PhonaraSim, LoadsEightBitAndMultichannelFiles) {
    const fs::path eight = makeSound("eight.wav", "-r 8000 -b 8 -e unsigned -c 1 {} synth 0.3 sine 440");
    const fs::path four = makeSound("four.wav", "-r 20000 -b 16 -c 4 {} synth 0.3 sine 440 sine 660 sine 880 sine 1000");
    SimRun r = run("-q " + quote(eight.string()) + " " + quote(four.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "eight_cis0.wav"));
    EXPECT_TRUE(fs::exists(dir_ / "four_cis0.wav"));
}

TEST_F(PhonaraSim, SimulatesOtherFormatsAndFailsOnABrokenOne) {
    const fs::path flac = makeSound("voix.flac", "-r 44100 -b 24 -c 2 {} synth 0.4 sine 200-900 sine 1300");
    const fs::path mp3 = makeSound("chant.mp3");
    const std::string whole = slurp(flac);
    const fs::path half = dir_ / "moitie.flac";
    std::ofstream(half, std::ios::binary) << whole.substr(0, whole.size() / 2);

    SimRun r = run("-q " + quote(flac.string()) + " " + quote(half.string()) + " " + quote(mp3.string()));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("On n'a pas pu lire le signal du fichier " + half.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "moitie_cis0.wav"));
    for (const char* result : {"voix_cis0", "chant_cis0"}) {
        SCOPED_TRACE(result);
        EXPECT_TRUE(fs::exists(dir_ / (std::string(result) + ".par")));
        WavFile wav;
        ASSERT_TRUE(wav.openForReading((dir_ / (std::string(result) + ".wav")).string()));
        EXPECT_EQ(wav.channels(), 1);
        EXPECT_EQ(wav.bitsPerSample(), 16);
        EXPECT_EQ(wav.sampleRate(), 20000u);
        // 0.4 s; an MP3 decodes with its encoder's delay and padding.
        EXPECT_GE(wav.dataLength() / 2, 7900u);
        EXPECT_LE(wav.dataLength() / 2, 10200u);
    }
}

TEST_F(PhonaraSim, TwoInputsWithTheSameResultNameDoNotOverwriteEachOther) {
    fs::create_directory(dir_ / "x");
    fs::create_directory(dir_ / "y");
    fs::create_directory(dir_ / "out");
    const fs::path a = makeSound("x/voix.wav");
    const fs::path b = makeSound("y/voix.wav");
    SimRun r = run("-q -o " + quote((dir_ / "out").string()) + " " + quote(a.string()) + " " + quote(b.string()));
    // Refused before anything runs, naming both inputs.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(a.string() + " et " + b.string()), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(PhonaraSim, DefaultJobCountFitsTheMemoryAvailable) {
    // Two seconds at 16000 Hz: 40000 working samples.
    const fs::path longer = makeSound("long.wav", "-r 16000 -b 16 -c 1 {} synth 2 sine 300");
    const fs::path shorter = makeSound("short.wav");
    const auto jobs = BatchSimulator::plan({shorter.string(), longer.string()}, "");
    const BatchSimulator simulator(SimParams(), 1, false);
    const std::uint64_t perJob = simulator.bytesPerJob(jobs);
    // The longest input decides: more than its samples, less than a few
    // hundred bytes per sample.
    EXPECT_GT(perJob, 40000u * 8u);
    EXPECT_LT(perJob, 40000u * 400u + 64u * 1024u * 1024u);
    EXPECT_GT(perJob, simulator.bytesPerJob(BatchSimulator::plan({shorter.string()}, "")));
    // Every format counts from its header: the same sound as FLAC or MP3
    // (whose coder pads it by a few frames) weighs as much.
    const fs::path flac = makeSound("long.flac", "-r 16000 -b 16 -c 1 {} synth 2 sine 300");
    const fs::path mp3 = makeSound("long.mp3", "-r 16000 -c 1 {} synth 2 sine 300");
    const auto flacJobs = BatchSimulator::plan({shorter.string(), flac.string()}, "");
    EXPECT_EQ(simulator.bytesPerJob(flacJobs), perJob);
    const std::uint64_t mp3PerJob = simulator.bytesPerJob(BatchSimulator::plan({mp3.string()}, ""));
    EXPECT_GE(mp3PerJob, perJob);
    EXPECT_LT(mp3PerJob, perJob + perJob / 10);

    const struct {
        std::optional<std::uint64_t> available;
        unsigned cores;
        unsigned expected;
    } cases[] = {
        {std::nullopt, 4, 4},       // not known: one per core
        {perJob * 100, 4, 4},       // plenty
        {perJob * 3 + 1, 8, 3},     // room for three
        {perJob / 2, 4, 1},         // not even one: still one, which says why
        {perJob * 100, 0, 1},       // cores not known
    };
    for (const auto& c : cases) {
        EXPECT_EQ(simulator.defaultThreads(jobs, c.cores, c.available), c.expected) << c.cores << " cores";
        EXPECT_EQ(simulator.defaultThreads(flacJobs, c.cores, c.available), c.expected) << c.cores << " cores";
    }
}

// The messages and --help follow PHONARA_LANG, else the system's language;
// exit statuses, the parameter file and the summary line do not change.
TEST_F(PhonaraSim, SpeaksTheLanguageChosenButKeepsItsFilesAndSummary) {
    const struct {
        const char* environment;
        const char* usage;
        const char* unknownOption;
        const char* tryHelp;
    } cases[] = {
        {"PHONARA_LANG=fr", "Utilisation : phonara-sim", "option inconnue : --nope", "Essayez « phonara-sim --help »."},
        {"PHONARA_LANG=en", "Usage: phonara-sim", "unknown option: --nope", "Try “phonara-sim --help”."},
        {"PHONARA_LANG= LANGUAGE= LC_ALL= LC_MESSAGES= LANG=fr_FR.UTF-8", "Utilisation : phonara-sim",
         "option inconnue : --nope", "Essayez"},
        {"PHONARA_LANG= LANGUAGE= LC_ALL= LC_MESSAGES= LANG=C", "Usage: phonara-sim", "unknown option: --nope", "Try"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const SimRun help = run("--help", c.environment);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(c.usage, 0), 0u) << help.out.substr(0, 80);
        const SimRun refused = run("--nope x.wav", c.environment);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(c.unknownOption), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(c.tryHelp), std::string::npos) << refused.err;
    }

    const fs::path input = makeSound("voix.wav");
    const SimRun english = run("-q " + quote(input.string()), "PHONARA_LANG=en");
    ASSERT_EQ(english.status, 0) << english.err;
    const std::string englishPar = slurp(dir_ / "voix_cis0.par");
    EXPECT_NE(english.err.find("Bilan : 1 simulée, 0 sautée (déjà faite), 0 en échec."), std::string::npos)
        << english.err;
    const SimRun french = run("-q --force " + quote(input.string()), "PHONARA_LANG=fr");
    ASSERT_EQ(french.status, 0) << french.err;
    EXPECT_EQ(slurp(dir_ / "voix_cis0.par"), englishPar);
}

// The refusals the libraries write (map reader, ears file, sound loader)
// reach the user whole in either language, with the same exit status.
TEST_F(PhonaraSim, LibraryRefusalsFollowTheLanguage) {
    const fs::path voice = makeSound("voix.wav");
    std::ofstream(dir_ / "carte.json") << R"({"format": "phonara-map", "version": 2})";
    std::ofstream(dir_ / "oreilles.json")
        << R"({"format": "phonara-ears", "version": 1, "left": {"kind": "nose"}, "right": {"kind": "none"}})";
    std::ofstream(dir_ / "faux.wav") << "pas un son\n";
    const struct {
        std::string args;
        int status;
        const char* french;
        const char* english;
    } cases[] = {
        {"--map " + quote((dir_ / "carte.json").string()) + " " + quote(voice.string()), 2,
         "carte.json » : la clé \"version\" vaut 2 : cette version de Phonara lit les cartes de version 1.",
         "carte.json”: the key \"version\" is 2: this version of Phonara reads maps of version 1."},
        {"--ears " + quote((dir_ / "oreilles.json").string()) + " " + quote(voice.string()), 2,
         "« left.kind » doit valoir « implant », « acoustic », « normal » ou « none ».",
         "The key “left.kind” must be “implant”, “acoustic”, “normal” or “none”."},
        {quote((dir_ / "faux.wav").string()), 1, "On n'a pas pu ouvrir le fichier ", "Could not open the file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const SimRun french = run("-q " + c.args, "PHONARA_LANG=fr");
        EXPECT_EQ(french.status, c.status);
        EXPECT_NE(french.err.find(c.french), std::string::npos) << french.err;
        const SimRun english = run("-q " + c.args, "PHONARA_LANG=en");
        EXPECT_EQ(english.status, c.status);
        EXPECT_NE(english.err.find(c.english), std::string::npos) << english.err;
        EXPECT_EQ(english.err.find("clé"), std::string::npos) << english.err;
    }
}

}  // namespace
}  // namespace phonara
