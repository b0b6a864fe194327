#pragma once
// Bringing the instrument's shell to a known state at the start of a run,
// whatever an earlier run, program or key left behind: the rest of a frame
// still streaming (the instrument never learns that a host went away), the
// connect banner, stale prompts, a half-typed line.
//
// The start erases any half-typed line, sends `abort` (it ends a running
// measurement) and then a marker word that only this start can have sent,
// and discards everything up to the shell's answer to that marker and its
// prompt. From then on each reply belongs to its command.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "instrument/errors.hpp"

namespace vorlix::instrument {

class ShellConnection;

// The most bytes the shell's line editor holds; one backspace erases one.
inline constexpr std::size_t SHELL_LINE_CAPACITY = 47;
// While a measurement runs the shell reads a new line only after its
// 5-second wait for the sweep; then what is still on the way must arrive.
inline constexpr std::chrono::seconds SHELL_WAIT{5};
inline constexpr std::chrono::seconds SYNC_PATIENCE{10};
// Every marker begins with this; a random part follows.
inline constexpr std::string_view SYNC_MARKER_PREFIX = "vorlix-sync-";

// SYNC_MARKER_PREFIX and eight random hexadecimal digits: an unknown
// command word, new for each start so that an answer left over from an
// earlier start is never taken for this one's.
std::string new_sync_marker();

// Sends SHELL_LINE_CAPACITY backspaces, "abort" and `marker` (a printable
// word without blanks), then discards every byte up to the shell's answer
// "{marker}?" and the prompt after it, however many bytes come first; the
// reply limit does not apply to them. Ends SYNC_PATIENCE after the writes:
// a silent link with the read's error once a read time-out ends after that,
// a link that keeps sending other bytes with NoShellAnswer. Write failures
// and a closed stream are returned as they are.
std::expected<void, TransportError> sync_shell(ShellConnection& shell, std::string_view marker);

}  // namespace vorlix::instrument
