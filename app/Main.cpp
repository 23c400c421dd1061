// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry point: the toolkit creates the application object and
// runs its event loop once SimApp::OnInit has succeeded.
//
// Every thread of the desktop program, in one place. "Locks" is what a thread
// may wait for; no thread holds two of these locks at once.
//
// - GUI thread (main): every window, the tree and its sound documents, normal
//   priority. Locks: the short critical sections of the classes below (never
//   while a real-time thread could wait on it: see the processing thread).
//   Allocates freely. Ends when the last window closes.
// - Simulation helper (gui/SimulationRun): one per run, normal priority,
//   runs BlockProcessor over the selected sound. Locks nothing of
//   the window's; shares a progress fraction and a cancel flag (atomics).
//   Allocates the result. Ends with the run, early on "Annuler" or Escape;
//   the GUI thread joins it before using the result.
// - Engine helpers (dsp/): BlockProcessor's noise survey and NoiseStream
//   (one thread each per run, drawing noise ahead, bounded queues under their
//   own mutex) and SpareThread (one per process, lent to one caller at a
//   time). Normal priority; allocate their blocks; end with their owner
//   (joined in its destructor), the spare thread with the process.
// - Views computer (views/ViewsComputer): one per views window, normal
//   priority. Locks its mutex only to take the latest request; allocates the
//   pictures; hands them to the GUI thread as an event. Spectrogram::compute
//   splits over a second, short-lived thread, joined before it returns. Ends
//   when the views window is destroyed (stop token, then join).
// - Listening-test stimuli (listening/StimulusQueue): one worker per run of
//   the test window, normal priority. Makes the trials' sounds ahead (mix
//   at the SNR, then BlockProcessor with its own noise generator, never the
//   shared one); locks the queue's mutex only to take a request and to hand
//   back its sound, which the GUI thread takes under the same mutex. No wx
//   call. Allocates the sounds. Ends when the run ends or the window closes
//   (stop flag, the sound under way finished, then joined).
// - Playback and recording (sound/WaveAudioDevice): PortAudio's callback
//   thread (real time: copies between buffers, no lock it could wait on, no
//   allocation) and a feeder thread per playback or recording that fills
//   and drains those buffers under their mutex. Both end when the sound
//   ends or Stop is pressed; the feeder is joined.
// - Live listening (sound/LiveSession): PortAudio's input and output callback
//   threads (real time: copy between two SampleRings, count dropouts, post a
//   semaphore; never lock, allocate or wait) and the processing thread
//   (SCHED_FIFO where the system grants it: resampling, the simulation, the
//   levels). The processing thread allocates only when it starts; it takes
//   the kept-input lock with try_lock only, so "Garder l'écoute" copying the
//   kept sound never makes it wait. All three end on stop (the streams
//   stopped first, then the thread woken and joined).
#include "app/SimApp.h"

wxIMPLEMENT_APP(phonara::SimApp);
