// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/LiveRunner.h"

#include "i18n/Translate.h"

#include "sound/LiveListening.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace phonara {

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);

double decibels(double peak) { return peak > 1e-5 ? 20.0 * std::log10(peak) : -100.0; }

std::string whyNot(const LiveSession& session) {
    switch (session.errorKind()) {
    case LiveSession::ErrorKind::NoAudio:
        return translate("le système audio ne démarre pas");
    case LiveSession::ErrorKind::NoDevice:
        return translate("aucun périphérique audio d'entrée et de sortie");
    case LiveSession::ErrorKind::UnknownDevice:
        return translate("aucun périphérique audio de ce nom (voir --list-devices)");
    default:
        return formatText(translate("le périphérique audio refuse l'écoute (%s)"), session.error().c_str());
    }
}

}  // namespace

int LiveRunner::listDevices(std::FILE* out, std::FILE* err) {
    const std::vector<LiveSession::Device> devices = LiveSession::devices();
    if (devices.empty()) {
        std::fputs(translate("phonara-sim: aucun périphérique audio\n"), err);
        return 1;
    }
    for (const LiveSession::Device& d : devices) {
        std::fprintf(out, translate("%s\t(entrées %d, sorties %d, %.0f Hz)%s%s\n"), d.name.c_str(), d.inputs,
                     d.outputs, d.defaultRate, d.defaultInput ? translate(" [entrée par défaut]") : "",
                     d.defaultOutput ? translate(" [sortie par défaut]") : "");
    }
    return 0;
}

int LiveRunner::listen(const SimParams& params, const std::optional<std::string>& device,
                       std::optional<double> duration, bool quiet, bool terminal, const std::atomic<bool>& stop,
                       std::FILE* err, const std::optional<EarsSetup>& ears) {
    LiveListening live;
    LiveSession::Options options;
    if (device) {
        options.inputDevice = *device;
        options.outputDevice = *device;
    }
    // Nothing is kept from the command line: no need to hold ten minutes.
    options.keepSeconds = 0;
    if (!live.start(params, options, ears)) {
        std::fprintf(err, translate("phonara-sim: écoute en direct impossible : %s\n"), whyNot(live.session()).c_str());
        return 1;
    }
    LiveSession::Stats stats;
    auto lastLine = std::chrono::steady_clock::now();
    while (!stop.load()) {
        std::this_thread::sleep_for(kTick);
        stats = live.session().stats();
        if (duration && stats.seconds >= *duration) break;
        const auto now = std::chrono::steady_clock::now();
        // On a terminal the line is rewritten ten times a second; in a log one
        // line a second is plenty.
        if (quiet || (!terminal && now - lastLine < std::chrono::seconds(1))) continue;
        lastLine = now;
        std::fprintf(err, translate("%sEntrée %6.1f dB  Sortie %6.1f dB  Latence %.0f ms  Coupures %llu  %.1f s%s"),
                     terminal ? "\r" : "", decibels(stats.inputPeak), decibels(stats.outputPeak),
                     stats.latency * 1e3, static_cast<unsigned long long>(stats.dropouts), stats.seconds,
                     terminal ? "\033[K" : "\n");
        std::fflush(err);
    }
    live.stop();
    if (!quiet) {
        stats = live.session().stats();
        std::fprintf(err, translate("%sÉcoute terminée : %.1f s, latence %.0f ms, %llu coupure(s)\n"), terminal ? "\r\033[K" : "",
                     stats.seconds, stats.latency * 1e3, static_cast<unsigned long long>(stats.dropouts));
    }
    return 0;
}

}  // namespace phonara
