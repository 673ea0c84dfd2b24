#pragma once

#include <string>

namespace corvanta::cli {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP ask the program to stop. A command is
// interrupted all or nothing: it either ends with its complete new output
// (exit 0) or with exit status 128 + the signal's number (130, 143, 129),
// having written nothing: no temporary file anywhere and a previous output
// exactly as it was.
//
// How: a signal handler hands each signal through a pipe to one watcher
// thread (every thread the program starts blocks the signals, so their
// system calls are not interrupted). Before the command's writing phase
// nothing of it is on disk (it reads, simulates or draws in memory), so the
// watcher ends the process at once. In the writing phase it only records
// the signal: the command's Progress reports cancelled(), the libraries'
// cancel paths stop and remove their temporary files, and the command
// checks interrupted() before it makes an output final.
//
// One command is stopped by a signal as its normal end: collect, whose
// walk lasts until Ctrl+C. It enters the writing phase before it collects
// (its recovery journal is on disk from the start), polls interrupted() to
// end the walk, and then saves what it collected through the atomic writer
// without asking interrupted() again: it exits 0 with its output complete.
// A further signal while it saves is recorded like the first and changes
// nothing; the atomic writer never leaves a partial output.

// Installs the handler, blocks the signals and starts the watcher. Call
// once, first thing in main, before the program starts a thread (threads
// inherit the blocked mask; child processes that should see the signals
// must unblock them, as the PDF converter's start does). A signal whose
// disposition is "ignore" when the program starts (nohup, a background job
// of a script) stays ignored.
void watchInterruptions();

// The signal that asked the program to stop, or 0. Safe from any thread.
int interruptionSignal();
inline bool interrupted() { return interruptionSignal() != 0; }

// What the interruption message names: the command's (first) output.
void setInterruptionSubject(const std::string& subject);

// Prints "corvanta-cli: SUBJECT: interrupted; nothing was written" as the
// last line of stderr and returns 128 + the signal's number. For a command
// that noticed interrupted() and has removed what it had made.
int reportInterruption();

// From now on a signal is recorded instead of ending the process. A command
// calls it before it puts anything on disk (a temporary file, an output),
// keeps its files tidy for an interruption at any moment after, and checks
// interrupted() (or its Progress's cancelled()) before each output becomes
// final. There is no way back: once an output is final, a late signal must
// not turn a finished command into an interrupted one.
void enterWritingPhase();

}  // namespace corvanta::cli
