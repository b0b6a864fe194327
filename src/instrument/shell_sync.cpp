#include "instrument/shell_sync.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

#include "instrument/shell.hpp"

namespace vorlix::instrument {

std::string new_sync_marker() {
    std::random_device entropy;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(entropy()));
    return std::string(SYNC_MARKER_PREFIX) + digits;
}

std::expected<void, TransportError> sync_shell(ShellConnection& shell, std::string_view marker) {
    // Backspaces first: a line the editor already holds would otherwise
    // swallow the commands that follow, or hold them past its capacity.
    const std::string erase(SHELL_LINE_CAPACITY, '\b');
    if (auto erased = shell.stream().write_all(
            std::span(reinterpret_cast<const std::uint8_t*>(erase.data()), erase.size()));
        !erased) {
        return std::unexpected(TransportError::Io{std::move(erased.error())});
    }
    for (std::string_view command : {std::string_view("abort"), marker}) {
        if (auto sent = write_command(shell, command); !sent) return std::unexpected(sent.error());
    }

    const ShellTime deadline = shell.now() + SYNC_PATIENCE;
    const std::string answer = std::string(marker) + "?";
    // The last bytes seen, so an answer split between two reads is found.
    std::string tail;
    std::uint64_t discarded = 0;
    for (;;) {
        auto buffered = shell.peek(deadline);
        if (!buffered) return std::unexpected(TransportError::Io{std::move(buffered.error())});
        std::string window = tail;
        window.append(reinterpret_cast<const char*>(buffered->data()), buffered->size());
        if (const std::size_t at = window.find(answer); at != std::string::npos) {
            shell.consume(at + answer.size() - tail.size());
            // The prompt follows the answer at once.
            auto rest = read_until_prompt(shell);
            if (!rest) return std::unexpected(std::move(rest.error()));
            return {};
        }
        discarded += buffered->size();
        shell.consume(buffered->size());
        tail = window.substr(window.size() - std::min(window.size(), answer.size() - 1));
        if (shell.now() >= deadline) {
            return std::unexpected(
                TransportError::NoShellAnswer{static_cast<std::uint64_t>(SYNC_PATIENCE.count()), discarded});
        }
    }
}

}  // namespace vorlix::instrument
