// Any bytes as what the terminal sends, taken key by key the way the event
// loop takes them, with the terminal's reads cut into input-chosen pieces.
//
// Input: the read schedule, then the bytes. Each call takes bytes from the
// front only, at least one whenever any are there: one character, or an Esc
// and at most the longest sequence; every key it gives is one a screen can use;
// and however the reads cut the bytes, while the rest keeps coming the keys
// are those of the bytes read all at once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/text.hpp"
#include "input_stream.hpp"
#include "tui/core/utf8.hpp"
#include "tui/keys.hpp"

namespace {

using namespace vorlix::tui;
using vorlix::fuzz::ReadSchedule;
using vorlix::fuzz::require;

// Hands out the bytes in the schedule's pieces (all at once without one);
// nothing more comes once they are out.
class PieceSource final : public InputSource {
public:
    PieceSource(std::string_view bytes, ReadSchedule schedule)
        : bytes_(bytes), schedule_(std::move(schedule)) {}

    bool read_more(std::string& into, int) override {
        if (position_ == bytes_.size()) return false;
        const std::size_t size =
            schedule_.sizes.empty() ? bytes_.size() : schedule_.sizes[next_++ % schedule_.sizes.size()];
        const std::size_t n = std::min(std::max<std::size_t>(size, 1), bytes_.size() - position_);
        into.append(bytes_.substr(position_, n));
        position_ += n;
        return true;
    }

    std::size_t position() const { return position_; }

private:
    std::string_view bytes_;
    ReadSchedule schedule_;
    std::size_t position_ = 0;
    std::size_t next_ = 0;
};

// A character key carries a character a screen can take: no control
// character (those come as their bare key) and no surrogate; any other key
// carries none.
void check_key(const KeyEvent& key) {
    require(key.kind == KeyKind::Press, "a key read is a press");
    if (key.code != KeyCode::Char) {
        require(key.ch == 0, "a named key carries no character");
    } else {
        require(is_scalar_value(key.ch), "a character key carries a scalar value");
        require(key.ch >= 0x20 && key.ch != 0x7f && !(key.ch >= 0x80 && key.ch <= 0x9f),
                "a character key carries no control character");
    }
    require(!describe(key).empty(), "every key has a name");
}

// How many characters the bytes hold, each malformed byte one.
std::size_t characters_in(std::string_view bytes) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < bytes.size(); ++count) {
        pos += vorlix::base::decode_utf8_replacing(bytes, pos).length;
    }
    return count;
}

// Every call's result and how many bytes it took, until no byte is left.
std::vector<std::pair<std::optional<Event>, std::size_t>> keys_of(std::string_view bytes,
                                                                  ReadSchedule schedule) {
    std::vector<std::pair<std::optional<Event>, std::size_t>> keys;
    PieceSource source(bytes, std::move(schedule));
    std::string input;
    for (;;) {
        const std::string held = input;
        const std::size_t read_before = source.position();
        const std::optional<Event> event = take_key(input, source);
        // Everything the call had: what was held and what it read.
        const std::string seen =
            held + std::string(bytes.substr(read_before, source.position() - read_before));
        require(input.size() <= seen.size() && std::string_view(seen).ends_with(input),
                "a key is taken from the front only");
        const std::size_t taken = seen.size() - input.size();
        if (seen.empty()) {
            require(!event.has_value(), "no key comes of no bytes");
            return keys;
        }
        require(taken >= 1, "a call takes at least one byte of what is there");
        const std::size_t characters = characters_in(std::string_view(seen).substr(0, taken));
        if (seen.front() == '\x1b') {
            require(characters <= 1 + MAX_ESCAPE_SEQUENCE,
                    "a call takes at most an Esc and the longest sequence");
        } else {
            require(characters == 1, "a call takes one character unless it begins with Esc");
        }
        if (event) {
            require(std::holds_alternative<KeyEvent>(*event), "the terminal's bytes give only keys");
            check_key(std::get<KeyEvent>(*event));
        }
        keys.emplace_back(event, taken);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    ReadSchedule schedule = ReadSchedule::take(input, 8);
    const std::string_view bytes(reinterpret_cast<const char*>(input.data()), input.size());
    const auto in_pieces = keys_of(bytes, std::move(schedule));
    require(in_pieces == keys_of(bytes, ReadSchedule{}), "the keys do not depend on how reads cut the bytes");
    // Every four bytes as one character code the terminal backend reads.
    for (std::size_t i = 0; i + 4 <= input.size(); i += 4) {
        const std::uint32_t value = input[i] | std::uint32_t{input[i + 1]} << 8 |
                                    std::uint32_t{input[i + 2]} << 16 | std::uint32_t{input[i + 3]} << 24;
        const auto event = translate_read(value);
        if (!event) continue;
        require(std::holds_alternative<KeyEvent>(*event), "a character code gives only a key");
        check_key(std::get<KeyEvent>(*event));
    }
    return 0;
}
