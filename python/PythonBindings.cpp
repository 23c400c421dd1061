// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled part of the Python module phonara: numpy arrays in and out,
// checked at the boundary, and every rule left to the C++ code the programs
// use (loading, parameters, seeds, the batch step). The GIL is released
// while sounds are loaded, simulated or written, so Python threads simulate
// in parallel.

#include "batch/BatchSimulator.h"
#include "batch/NoiseCondition.h"
#include "batch/ResultScorer.h"
#include "i18n/Language.h"
#include "i18n/Translate.h"
#include "batch/NoiseSeed.h"
#include "batch/ParamSetting.h"
#include "batch/Sha256.h"
#include "dsp/CisProcessor.h"
#include "dsp/OutputDelay.h"
#include "dsp/StimulationPattern.h"
#include "dsp/WorkingRate.h"
#include "implant/ImplantMap.h"
#include "params/ParamFile.h"
#include "python/DescribeBindings.h"
#include "python/EarsBindings.h"
#include "binaural/EarsSetup.h"
#include "python/MapBindings.h"
#include "sound/AvailableMemory.h"
#include "sound/MessageSink.h"
#include "sound/RateConversion.h"
#include "sound/SampleArray.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"

#include <cstdlib>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace phonara;

void addMetricsBindings(py::module_& m);  // MetricsBindings.cpp

namespace {

class CollectingSink : public MessageSink {
public:
    void show(const std::string& message) override {
        if (!text.empty()) text += "\n";
        text += message;
    }
    std::string text;
};

// A parameter's value as the Python type of its kind: float, int or bool.
py::object paramValue(const SimParams& params, const std::string& key) {
    // paramByKey only hands out pointers; nothing is changed through them here.
    const auto param = const_cast<SimParams&>(params).paramByKey(key);
    if (!param) throw py::type_error(formatText(translate("paramètre inconnu : %s"), key.c_str()));
    if (auto* real = std::get_if<RealParam*>(&*param)) return py::float_((*real)->get());
    if (auto* count = std::get_if<UIntParam*>(&*param)) return py::int_((*count)->get());
    return py::bool_(std::get<BoolParam*>(*param)->get());
}

void setParam(SimParams& params, const std::string& key, const py::handle& value) {
    if (!params.paramByKey(key) && key != "channels") throw py::type_error(formatText(translate("paramètre inconnu : %s"), key.c_str()));
    // bool, int, float and numpy scalars; text and None are no numbers.
    double number = 0;
    try {
        if (py::isinstance<py::str>(value) || value.is_none()) throw py::cast_error();
        number = py::cast<double>(value);
    } catch (const py::cast_error&) {
        throw py::type_error(key + " attend un nombre, pas " +
                             std::string(py::str(py::type::of(value).attr("__name__"))));
    }
    std::string error;
    if (key == "channels") {
        if (!(number >= 0 && number <= 4294967295.0 && number == std::floor(number)))
            throw py::value_error(formatText(translate("channels attend un entier positif, pas %s"), std::string(py::str(value)).c_str()));
        if (!applyChannelCount(params, static_cast<std::uint32_t>(number), error)) throw py::value_error(error);
        return;
    }
    if (!applyParamNumber(params, key, number, error)) throw py::value_error(error);
}

// A UserWarning when the keys just set leave fewer channels simulated than
// they ask for (raising n_chan_ci alone does not raise the other two).
void warnOfShortfall(const SimParams& params, const std::vector<std::string>& given) {
    const std::string shortfall = channelShortfall(params, given, "channels=");
    if (shortfall.empty()) return;
    if (PyErr_WarnEx(PyExc_UserWarning, shortfall.c_str(), 2) != 0) throw py::error_already_set();
}

// What each attribute of Params holds, with its unit and range.
const std::map<std::string, std::string>& paramDocs() {
    static const std::map<std::string, std::string> docs = {
        {"rate", "Stimulation rate per channel, pulses per second (float, 10 to 10000; default 1800)."},
        {"fMin", "Lower edge of the analysis range, Hz (float, 20 to 5000; default 300). Raising it above "
                 "fMax raises fMax."},
        {"fMax", "Upper edge of the analysis range, Hz (float, 500 to 10000 and at least fMin, or cutoff_freq "
                 "with eas; default 8500)."},
        {"length_ci", "Length of the electrode array, mm (float, 1 to 30; default 30)."},
        {"n_chan_ci", "Electrodes of the array (int, 1 to 50; default 12). Lowering it lowers n_inserted_ch "
                      "and n_on; raising it leaves them: use channels to set all three."},
        {"n_inserted_ch", "Electrodes inserted, the channels analysed and simulated (int, 1 to n_chan_ci; "
                          "default 12). Lowering it lowers n_on."},
        {"n_on", "Channels stimulated per frame, the n of n-of-m (int, 1 to n_inserted_ch; default 12)."},
        {"interact_decay", "Decay length of the electrode interaction, mm (float, 0.0001 to 100; default 2)."},
        {"envelopeDetection", "Envelope detection (int): 0 Hilbert + FIR (default), 1 Rect-LP + IIR."},
        {"synchronization", "Carrier (float, 0 to 1): 0 noise alone, 1 pulses at the envelope's peaks "
                            "alone (default), between them a mix."},
        {"eas", "Electro-acoustic stimulation: the input below cutoff_freq added (bool; default False)."},
        {"cutoff_freq", "Cut-off of the acoustic part with eas, and the analysis range's lower edge then, Hz "
                        "(float, 20 to 5000; default 2000). Raising it above fMax raises fMax."},
        {"freq_shift", "Synthesis bands moved to where the electrodes lie (bool; default False)."},
    };
    return docs;
}

SampleFormat formatOf(const py::array& samples) {
    const py::dtype type = samples.dtype();
    if (type.equal(py::dtype::of<std::int16_t>())) return SampleFormat::Int16;
    if (type.equal(py::dtype::of<std::int32_t>())) return SampleFormat::Int32;
    if (type.equal(py::dtype::of<float>())) return SampleFormat::Float32;
    if (type.equal(py::dtype::of<double>())) return SampleFormat::Float64;
    if (type.equal(py::dtype::of<std::uint8_t>())) return SampleFormat::UInt8;
    const std::string name = py::str(static_cast<const py::handle&>(type));
    throw py::value_error(formatText(translate("type d'échantillons non pris en charge : %s (int16, int32, float32, float64 ou "
                                               "uint8, dans l'ordre des octets de la machine)"),
                                     name.c_str()));
}

// Failures of files (opening, reading, writing) are OSErrors with the program's messages.
[[noreturn]] void throwOsError(const std::string& message) {
    PyErr_SetString(PyExc_OSError, message.c_str());
    throw py::error_already_set();
}

// The output as a numpy array that owns the Signal's samples (no copy).
py::array_t<double> toArray(Signal signal) {
    auto owned = std::make_unique<Signal>(std::move(signal));
    Signal* raw = owned.get();
    py::capsule keeper(owned.release(), [](void* p) { delete static_cast<Signal*>(p); });
    return py::array_t<double>({static_cast<py::ssize_t>(raw->length())}, {sizeof(double)}, raw->data(), keeper);
}

// A vector's values as a numpy array that owns them (moved, not copied).
template <typename T>
py::array_t<T> vectorArray(std::vector<T> values) {
    auto owned = std::make_unique<std::vector<T>>(std::move(values));
    std::vector<T>* raw = owned.get();
    py::capsule keeper(owned.release(), [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({static_cast<py::ssize_t>(raw->size())}, {sizeof(T)}, raw->data(), keeper);
}

py::dict patternDict(StimulationPattern pattern) {
    py::dict d;
    std::vector<double> times(pattern.frameStart.size());
    for (std::size_t f = 0; f < times.size(); ++f)
        times[f] = static_cast<double>(pattern.frameStart[f]) / pattern.workingRate;
    d["channel_count"] = pattern.channelCount;
    d["working_rate"] = pattern.workingRate;
    d["frame_time"] = vectorArray(std::move(times));
    d["frame_start"] = vectorArray(std::move(pattern.frameStart));
    d["frame_first"] = vectorArray(std::move(pattern.frameFirst));
    d["channel"] = vectorArray(std::move(pattern.channel));
    d["value"] = vectorArray(std::move(pattern.value));
    return d;
}

// Each band's lower and upper edge in Hz, one row per channel.
py::array_t<double> edgeArray(const BandLayout& bands) {
    py::array_t<double> edges({static_cast<py::ssize_t>(bands.count()), py::ssize_t{2}});
    auto e = edges.mutable_unchecked<2>();
    for (std::uint32_t c = 0; c < bands.count(); ++c) {
        e(c, 0) = bands.low[c];
        e(c, 1) = bands.high[c];
    }
    return edges;
}

std::int32_t checkedSeed(long long seed) {
    if (seed < kMinSeed || seed > kMaxSeed)
        throw py::value_error(formatText(translate("la graine doit être un entier entre 1 et 2147483646, pas %s"), std::to_string(seed).c_str()));
    return static_cast<std::int32_t>(seed);
}

NoiseMode checkedNoise(const std::string& name) {
    const auto mode = noiseModeFromName(name);
    if (!mode) throw py::value_error(formatText(translate("noise attend \"frozen\" ou \"fresh\", pas \"%s\""), name.c_str()));
    return *mode;
}

// MemoryError, with phonara-sim's sentence, when loading `shape` would not fit
// in the memory available after `copyBytes` more (the contiguous or converted
// copy of the array that the loading needs), rather than leaving the system
// to swap or the process to be killed.
void refuseWhenMemoryIsShort(const SampleArray& shape, std::uint64_t copyBytes) {
    std::optional<std::uint64_t> available = availableMemory();
    if (!available) return;
    *available = *available > copyBytes ? *available - copyBytes : 0;
    if (const auto refusal = memoryRefusal(shape.frames, static_cast<std::uint32_t>(shape.rate), 0, available)) {
        PyErr_SetString(PyExc_MemoryError, refusal->c_str());
        throw py::error_already_set();
    }
}

SampleArray shapeOf(std::size_t frames, std::size_t channels, long long rate) {
    SampleArray shape;
    shape.frames = frames;
    shape.channels = channels;
    if (rate < 0) throw py::value_error(translate("la fréquence d'échantillonnage doit être entre 1000 et 4294967295 Hz"));
    shape.rate = static_cast<std::uint64_t>(rate);
    return shape;
}

// ValueError or MemoryError for a shape that cannot be loaded, before anything
// is copied or converted: a view (a slice, np.broadcast_to) can stand for far
// more samples than it holds.
void checkShape(std::size_t frames, std::size_t channels, long long rate, std::uint64_t copyBytes) {
    const SampleArray shape = shapeOf(frames, channels, rate);
    if (const auto refusal = shapeRefusal(shape)) throw py::value_error(*refusal);
    refuseWhenMemoryIsShort(shape, copyBytes);
}

// The result as (output, rate[, pattern]), at `outputRate` when it is not 0.
py::tuple resultTuple(Signal result, std::uint32_t outputRate, StimulationPattern* pattern) {
    std::uint32_t rate = kWorkingRate;
    if (outputRate != 0 && outputRate != kWorkingRate) {
        std::string error;
        std::optional<Signal> converted;
        {
            py::gil_scoped_release released;
            converted = convertRate(result, outputRate, error);
        }
        if (!converted) throw py::value_error(error);
        result = std::move(*converted);
        rate = outputRate;
    }
    if (pattern) return py::make_tuple(toArray(std::move(result)), rate, patternDict(std::move(*pattern)));
    return py::make_tuple(toArray(std::move(result)), rate);
}

void checkOutputRate(std::uint32_t outputRate) {
    if (outputRate != 0 && (outputRate < kMinConvertedRate || outputRate > kMaxConvertedRate))
        throw py::value_error(formatText(translate("output_rate doit être entre %s et %s Hz, pas %s"),
                                         std::to_string(kMinConvertedRate).c_str(), std::to_string(kMaxConvertedRate).c_str(),
                                         std::to_string(outputRate).c_str()));
}

// Samples already checked and converted by the Python layer: 1 or 2
// dimensions, (frames, channels), of one of the five types loadSampleArray reads.
py::tuple simulate(const py::array& samples, long long rate, const SimParams* params, long long seed,
                   const std::string& noise, bool withPattern, std::uint32_t outputRate,
                   const ImplantMap* map) {
    const SimParams used = params ? *params : SimParams();
    const std::optional<ChannelLayout> layout = map ? map->layout(used) : std::nullopt;
    const std::int32_t base = checkedSeed(seed);
    if (noise != "frozen" && noise != "fresh-array")
        throw py::value_error(formatText(translate("noise attend \"frozen\" ou \"fresh-array\" pour un tableau, pas \"%s\""), noise.c_str()));
    checkOutputRate(outputRate);
    if (samples.ndim() != 1 && samples.ndim() != 2)
        throw py::value_error(formatText(translate("les échantillons doivent former un tableau de forme (trames,) ou (trames, "
                                                   "canaux), pas %s dimensions"),
                                         std::to_string(samples.ndim()).c_str()));
    SampleArray input = shapeOf(static_cast<std::size_t>(samples.shape(0)),
                                samples.ndim() == 2 ? static_cast<std::size_t>(samples.shape(1)) : 1, rate);
    input.format = formatOf(samples);
    checkShape(input.frames, input.channels, rate,
               samples.flags() & py::array::c_style ? 0 : static_cast<std::uint64_t>(samples.nbytes()));
    const py::array contiguous = py::array::ensure(samples, py::array::c_style);
    input.data = contiguous.data();

    std::optional<Signal> result;
    StimulationPattern pattern;
    std::string error;
    {
        py::gil_scoped_release released;
        if (std::optional<Signal> loaded = loadSampleArray(input, error)) {
            // Seeded from the sound as loaded, so that the same values in any
            // type or layout get the same noise.
            const std::int32_t usedSeed =
                noise == "fresh-array"
                    ? freshSeed(base, sha256Of(loaded->data(), sizeof(double) * loaded->length()))
                    : base;
            result = BatchSimulator::simulateSound(std::move(*loaded), used, usedSeed,
                                                   withPattern ? &pattern : nullptr, layout ? &*layout : nullptr);
        }
    }
    if (!result) throw py::value_error(error);
    return resultTuple(std::move(*result), outputRate, withPattern ? &pattern : nullptr);
}

// A file simulated exactly as phonara-sim simulates it, fresh noise included.
py::tuple simulateFile(const std::filesystem::path& file, const SimParams* params, long long seed,
                       const std::string& noise, bool withPattern, std::uint32_t outputRate,
                       const ImplantMap* map) {
    const std::string path = file.string();
    const SimParams used = params ? *params : SimParams();
    const std::optional<ChannelLayout> layout = map ? map->layout(used) : std::nullopt;
    const std::int32_t base = checkedSeed(seed);
    const NoiseMode mode = checkedNoise(noise);
    checkOutputRate(outputRate);
    CollectingSink sink;
    std::optional<Signal> result;
    StimulationPattern pattern;
    {
        py::gil_scoped_release released;
        std::optional<std::string> digest;
        if (mode == NoiseMode::Fresh) digest = sha256OfFile(path);
        if (mode == NoiseMode::Fresh && !digest) {
            sink.show("On n'a pas pu lire le fichier " + path);
        } else if (std::optional<Signal> loaded = loadSound(path, sink)) {
            const std::int32_t usedSeed = digest ? freshSeed(base, *digestFromHex(*digest)) : base;
            result = BatchSimulator::simulateSound(std::move(*loaded), used, usedSeed,
                                                   withPattern ? &pattern : nullptr, layout ? &*layout : nullptr);
        }
    }
    if (!result) throwOsError(sink.text);
    return resultTuple(std::move(*result), outputRate, withPattern ? &pattern : nullptr);
}

py::tuple load(const std::filesystem::path& file) {
    const std::string path = file.string();
    CollectingSink sink;
    std::optional<Signal> loaded;
    {
        py::gil_scoped_release released;
        loaded = loadSound(path, sink);
    }
    if (!loaded) throwOsError(sink.text);
    return py::make_tuple(toArray(std::move(*loaded)), kWorkingRate);
}

void save(const std::filesystem::path& file, py::array_t<double, py::array::c_style | py::array::forcecast> output,
          const SimParams* params) {
    const std::string path = file.string();
    if (output.ndim() != 1) throw py::value_error(translate("save attend un tableau d'une dimension (le son simulé)"));
    const Signal signal(std::vector<double>(output.data(), output.data() + output.size()), kWorkingRate);
    CollectingSink sink;
    bool written = false;
    {
        py::gil_scoped_release released;
        written = writeWav(signal, path, sink);
    }
    if (!written) throwOsError(sink.text);
    if (params && !writeParamFile(*params, paramFilePath(path)))
        throwOsError(formatText(translate("On n'a pas pu écrire le fichier de paramètres %s"), paramFilePath(path).c_str()));
}

std::int32_t fileSeed(long long baseSeed, const std::string& sha256) {
    const auto digest = digestFromHex(sha256);
    if (!digest) throw py::value_error(translate("sha256 attend 64 chiffres hexadécimaux"));
    return freshSeed(checkedSeed(baseSeed), *digest);
}

py::dict rowDict(const BatchSimulator::Outcome& outcome) {
    py::dict row;
    const std::vector<std::string>& columns = Manifest::columns();
    const std::vector<std::string> fields = Manifest::fields(outcome.row);
    for (std::size_t i = 0; i < columns.size(); ++i) row[py::str(columns[i])] = fields[i];
    // A manifest row that could not be written fails the input, as it does in
    // phonara-sim, although the row itself (never written) says done.
    if (!outcome.ok) {
        std::string message;
        for (const std::string& m : outcome.messages) message += (message.empty() ? "" : " | ") + m;
        row["status"] = "failed";
        row["message"] = message;
    }
    row["skipped"] = outcome.skipped;
    // A done input's warnings (a score that could not be computed...).
    row["warnings"] = outcome.ok ? outcome.messages : std::vector<std::string>();
    return row;
}

using Job = BatchSimulator::Job;

Job toJob(const py::tuple& job) {
    if (job.size() != 3) throw py::value_error(translate("un travail est (entrée, sortie .wav, sortie .par)"));
    return Job{job[0].cast<std::string>(), job[1].cast<std::string>(), job[2].cast<std::string>()};
}

// The SNR of a speech-in-noise condition, checked as phonara-sim checks --snr.
double checkedSnr(double snr) {
    if (!(snr >= -120.0 && snr <= 120.0))
        throw py::value_error(formatText(translate("snr attend un nombre de décibels entre -120 et 120, pas %s"), std::to_string(snr).c_str()));
    return snr;
}

// As phonara-sim's --score, --reference, --reference-dir, --noise-file,
// --make-speech-noise and one --snr. The noise file is read by each step (on
// each worker), from the path as given.
std::unique_ptr<BatchSimulator> makeStep(const SimParams* params, long long seed, const std::string& noise,
                                         bool force, const std::string& manifest, bool resume, bool score,
                                         const std::string& reference, const std::string& referenceDir,
                                         const std::string& noiseFile, bool speechNoise, std::optional<double> snr,
                                         const std::string& ears) {
    BatchSimulator::Settings settings;
    settings.seed = checkedSeed(seed);
    settings.noise = checkedNoise(noise);
    settings.force = force;
    settings.manifest = manifest;
    settings.resume = resume;
    if (resume && manifest.empty()) throw py::value_error(translate("resume demande un manifeste"));
    const SimParams chosen = params ? *params : SimParams();
    if ((!reference.empty() || !referenceDir.empty()) && !score)
        throw py::value_error(translate("reference et reference_dir ne servent qu'avec score=True"));
    if (!reference.empty() && !referenceDir.empty())
        throw py::value_error(translate("reference et reference_dir s'excluent"));
    if (score) {
        std::error_code ec;
        if (!reference.empty() && !std::filesystem::is_regular_file(reference, ec))
            throw py::value_error(formatText(translate("la référence %s n'est pas un fichier"), reference.c_str()));
        if (!referenceDir.empty() && !std::filesystem::is_directory(referenceDir, ec))
            throw py::value_error(formatText(translate("le dossier de références %s n'existe pas"), referenceDir.c_str()));
        settings.scorer.emplace(chosen, reference.empty() ? std::nullopt : std::optional<std::string>(reference),
                                referenceDir.empty() ? std::nullopt : std::optional<std::string>(referenceDir));
    }
    if (!noiseFile.empty() && speechNoise) throw py::value_error(translate("noise_file et speech_noise s'excluent"));
    if ((!noiseFile.empty() || speechNoise) != snr.has_value())
        throw py::value_error(snr ? translate("snr demande noise_file ou speech_noise")
                                  : translate("noise_file et speech_noise demandent un snr"));
    if (snr) {
        std::shared_ptr<const Signal> noiseSound;
        std::string digest;
        if (!noiseFile.empty()) {
            std::string error;
            std::optional<Signal> read = loadSound(noiseFile, error);
            if (!read) throw py::value_error(formatText(translate("on n'a pas pu lire le bruit %s : %s"), noiseFile.c_str(), error.c_str()));
            noiseSound = std::make_shared<const Signal>(std::move(*read));
            digest = sha256OfFile(noiseFile).value_or("");
        }
        settings.condition.emplace(std::move(noiseSound), digest, checkedSnr(*snr), settings.seed);
    }
    if (!ears.empty()) {
        // As phonara-sim --ears: a bad ears file or map refuses the batch.
        std::string error;
        std::optional<EarsSetup> setup = EarsSetup::read(ears, error);
        if (!setup) throw py::value_error(error);
        settings.ears = std::move(*setup);
        settings.earsSha256 = sha256OfFile(ears).value_or("");
    }
    return std::make_unique<BatchSimulator>(chosen, settings);
}

}  // namespace

PYBIND11_MODULE(_phonara, m) {
    // Researchers' scripts and logs read English; PHONARA_LANG=fr asks for French.
    const char* forced = std::getenv("PHONARA_LANG");
    setCurrentLanguage(forced && languageFromCode(forced) == Language::French ? Language::French : Language::English);
    addMetricsBindings(m);
    // The Python layer's own messages, from the same catalog.
    m.def("_translate", [](const std::string& french) { return std::string(translate(french.c_str())); },
          py::arg("french"), "The text in the language in use (French source text, English from the catalog).");
    m.doc() = "Compiled core of the phonara module: use the functions of phonara itself.";
    m.attr("__version__") = BatchSimulator::version();
    m.attr("WORKING_RATE") = kWorkingRate;
    m.attr("PARAM_KEYS") = std::vector<std::string>(kParamKeys.begin(), kParamKeys.end());
    m.attr("MANIFEST_COLUMNS") = Manifest::columns();

    py::class_<SimParams> paramsClass(m, "Params", "The simulation parameters; see phonara.Params.");
    paramsClass.def(py::init([](const py::kwargs& values) {
        auto p = std::make_unique<SimParams>();
        // channels first, then the parameter table's order, whatever the
        // order of the keywords: n_chan_ci=16, n_inserted_ch=16 works either way.
        std::vector<std::string> given;
        for (const auto& [key, value] : values) {
            const std::string name = py::cast<std::string>(key);
            if (name != "channels" && !p->paramByKey(name)) throw py::type_error(formatText(translate("paramètre inconnu : %s"), name.c_str()));
        }
        if (values.contains("channels")) {
            setParam(*p, "channels", values["channels"]);
            given = {"n_chan_ci", "n_inserted_ch", "n_on"};
        }
        for (const char* key : kParamKeys) {
            if (!values.contains(key)) continue;
            setParam(*p, key, values[key]);
            given.push_back(key);
        }
        warnOfShortfall(*p, given);
        return p;
    }));
    for (const char* key : kParamKeys) {
        const std::string name = key;
        paramsClass.def_property(
            key, [name](const SimParams& p) { return paramValue(p, name); },
            [name](SimParams& p, const py::handle& value) {
                setParam(p, name, value);
                warnOfShortfall(p, {name});
            },
            paramDocs().at(name).c_str());
    }
    paramsClass.def_property(
        "channels", [](const SimParams& p) { return p.n_inserted_ch.get(); },
        [](SimParams& p, const py::handle& value) { setParam(p, "channels", value); },
        "The channels simulated, n_inserted_ch (int, 1 to 50). Setting it sets n_chan_ci, n_inserted_ch and "
        "n_on all to that number.");
    // Copies keep the caller's class (phonara.Params, a Python subclass).
    paramsClass.def("copy", [](const py::object& self) {
        py::object copy = self.get_type()();
        copy.cast<SimParams&>() = self.cast<const SimParams&>();
        return copy;
    });
    paramsClass.def("_assign", [](SimParams& self, const SimParams& other) { self = other; });
    paramsClass.def("to_dict", [](const SimParams& p) {
        py::dict d;
        for (const char* key : kParamKeys) d[key] = paramValue(p, key);
        return d;
    }, "The values by key, in the parameter file's order.");
    paramsClass.def("par_text", [](const SimParams& p) { return py::bytes(paramFileText(p)); },
               "The bytes of this set's parameter file (.par), as the program writes them.");
    paramsClass.def("__eq__", [](const SimParams& a, const SimParams& b) {
        for (const char* key : kParamKeys)
            if (exactParamText(a, key) != exactParamText(b, key)) return false;
        return true;
    }, py::is_operator());
    paramsClass.def("__repr__", [](const SimParams& p) {
        std::string text = "Params(";
        for (std::size_t i = 0; i < kParamKeys.size(); ++i) {
            const std::string value = py::repr(paramValue(p, kParamKeys[i]));
            text += (i ? ", " : "") + std::string(kParamKeys[i]) + "=" + value;
        }
        return text + ")";
    });
    paramsClass.def(py::pickle(
        [](const SimParams& p) {
            py::list state;
            for (const auto& [key, value] : rebuildingSettings(p)) state.append(py::make_tuple(key, value));
            return state;
        },
        [](const py::list& state) {
            SimParams p;
            for (const py::handle item : state) {
                const auto [key, value] = item.cast<std::pair<std::string, double>>();
                std::string error;
                if (!applyParamNumber(p, key, value, error)) throw py::value_error(error);
            }
            return p;
        }));

    bindMaps(m);
    bindDescribe(m);
    bindEars(m);
    m.def("simulate", &simulate, py::arg("samples"), py::arg("rate"), py::arg("params"), py::arg("seed"),
          py::arg("noise"), py::arg("pattern"), py::arg("output_rate"), py::arg("map"));
    m.def("simulate_file", &simulateFile, py::arg("path"), py::arg("params"), py::arg("seed"), py::arg("noise"),
          py::arg("pattern"), py::arg("output_rate"), py::arg("map"));
    m.def("check_shape", &checkShape, py::arg("frames"), py::arg("channels"), py::arg("rate"),
          py::arg("copy_bytes"));
    m.def("output_delay", [](const SimParams* given) {
        return outputDelaySeconds(given ? *given : SimParams(), kWorkingRate);
    }, py::arg("params") = nullptr);
    m.attr("MAX_OUTPUT_RATE") = kMaxConvertedRate;
    m.attr("MIN_OUTPUT_RATE") = kMinConvertedRate;
    m.def("band_edges", [](const SimParams* given) {
        const SimParams params = given ? *given : SimParams();
        const CisProcessor processor(params, kWorkingRate);
        py::dict d;
        d["analysis"] = edgeArray(processor.analysis().bands());
        d["synthesis"] = edgeArray(processor.synthesis().bands());
        return d;
    }, py::arg("params") = nullptr, "The analysis and synthesis band edges (Hz) of a parameter set.");
    m.def("load", &load, py::arg("path"),
          "(samples, 20000): a sound file of any format the program opens, as it reads it (mono,\n"
          "20000 Hz, before peak scaling).");
    m.def("save", &save, py::arg("path"), py::arg("output"), py::arg("params") = nullptr,
          "Writes a result as the program saves one (16-bit, 20000 Hz), and its .par beside it with params.");
    m.def("read_par", [](const std::filesystem::path& file) {
        const std::string path = file.string();
        std::optional<SimParams> read = readParamFile(path);
        if (!read) throwOsError(formatText(translate("On n'a pas pu lire le fichier de paramètres %s"), path.c_str()));
        return *read;
    }, py::arg("path"), "Reads a parameter file as the program does.");
    m.def("write_par", [](const std::filesystem::path& file, const SimParams& params) {
        const std::string path = file.string();
        if (!writeParamFile(params, path))
            throwOsError(formatText(translate("On n'a pas pu écrire le fichier de paramètres %s"), path.c_str()));
    }, py::arg("path"), py::arg("params"), "Writes a parameter file, byte for byte as the program does.");
    m.def("file_seed", &fileSeed, py::arg("base_seed"), py::arg("sha256"),
          "The seed fresh noise gives an input whose content has this SHA-256 (hexadecimal).");
    m.def("sha256_file", [](const std::filesystem::path& file) {
        const std::string path = file.string();
        std::optional<std::string> digest;
        {
            py::gil_scoped_release released;
            digest = sha256OfFile(path);
        }
        if (!digest) throwOsError("On n'a pas pu lire le fichier " + path);
        return *digest;
    }, py::arg("path"), "The SHA-256 of a file's content, as 64 lower-case hexadecimal digits.");

    m.def("plan", [](const std::vector<std::string>& inputs, const std::string& outputDir,
                     std::optional<double> snr) {
        // A speech-in-noise condition renames the results as phonara-sim does.
        std::optional<NoiseCondition> condition;
        if (snr) condition.emplace(nullptr, "", checkedSnr(*snr), 1);
        std::vector<py::tuple> jobs;
        for (const Job& job : BatchSimulator::plan(inputs, outputDir)) {
            const std::string wav = condition ? condition->renamed(job.wavOutput) : job.wavOutput;
            const std::string par = condition ? condition->renamed(job.paramOutput) : job.paramOutput;
            jobs.push_back(py::make_tuple(job.input, wav, par));
        }
        return jobs;
    }, py::arg("inputs"), py::arg("output_dir"), py::arg("snr") = py::none());
    m.def("duplicates", [](const std::vector<py::tuple>& jobs) {
        std::vector<Job> plain;
        for (const py::tuple& job : jobs) plain.push_back(toJob(job));
        return BatchSimulator::duplicates(plain);
    }, py::arg("jobs"));

    py::class_<BatchSimulator>(m, "BatchStep", "One file of a batch, exactly as phonara-sim runs it.")
        .def(py::init(&makeStep), py::arg("params") = nullptr, py::arg("seed") = 1, py::arg("noise") = "frozen",
             py::arg("force") = false, py::arg("manifest") = "", py::arg("resume") = false,
             py::arg("score") = false, py::arg("reference") = "", py::arg("reference_dir") = "",
             py::arg("noise_file") = "", py::arg("speech_noise") = false, py::arg("snr") = py::none(),
             py::arg("ears") = "")
        .def("prepare", [](BatchSimulator& step) {
            std::string error;
            if (!step.prepare(error)) throw py::value_error(error);
        })
        .def("finished_row", [](const BatchSimulator& step, const py::tuple& job) -> py::object {
            const Job plain = toJob(job);
            std::optional<ManifestRow> row;
            {
                py::gil_scoped_release released;
                row = step.finishedRow(plain);
            }
            if (!row) return py::none();
            BatchSimulator::Outcome outcome;
            outcome.ok = outcome.skipped = true;
            outcome.row = *row;
            return rowDict(outcome);
        })
        .def("run", [](const BatchSimulator& step, const py::tuple& job) {
            const Job plain = toJob(job);
            BatchSimulator::Outcome outcome;
            {
                py::gil_scoped_release released;
                outcome = step.runOne(plain);
            }
            return rowDict(outcome);
        })
        .def("refusal", [](const BatchSimulator& step, const std::vector<py::tuple>& jobs) {
            std::vector<Job> plain;
            for (const py::tuple& job : jobs) plain.push_back(toJob(job));
            return step.refusal(plain);
        }, py::arg("jobs"), "Why the batch of these jobs (the whole list) may not run, or None.")
        .def("refuse_duplicate", [](const BatchSimulator& step, const py::tuple& job) {
            return rowDict(step.refuseDuplicate(toJob(job)));
        });
}
