// The instrument's side of the link: the bytes the host has typed and not yet
// been read by the shell, and the bytes the instrument has written and the
// link has not yet taken. A real instrument keeps writing whether or not a
// host is there, so the queues outlive any one connection.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix::sim {

// One write of the instrument, or the mark from which a disconnect fault
// counts bytes.
struct Piece {
    std::string bytes;
    bool count_from_here = false;
};

class Wire {
public:
    // `keep_unconnected`: what is written while no host is connected waits
    // for the next one (as over USB) instead of being dropped.
    explicit Wire(bool keep_unconnected);
    ~Wire();
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    // A descriptor that polls readable while output waits (the server's
    // wake-up); take_output() clears it.
    int ready_fd() const { return ready_fd_; }

    // A host connects: `greeting` goes first, before anything queued.
    void connect(std::string_view greeting_first, std::string_view greeting_last);
    void disconnect();
    bool connected() const;

    void write(std::string bytes);
    // Several writes queued at once, each still a write of its own.
    void write_all(std::vector<std::string> pieces);
    void mark_count_start();
    std::vector<Piece> take_output();

    void type(std::string_view bytes);
    // The next typed byte; none once stopped. While it waits the shell
    // counts as waiting for input (see reading()).
    std::optional<char> read_byte();
    // True while the shell waits for a byte and none is queued.
    bool reading() const;

    void stop();

private:
    void push(Piece piece);
    void signal();

    mutable std::mutex mutex_;
    std::condition_variable typed_;
    std::deque<Piece> out_;
    std::string in_;
    std::size_t in_pos_ = 0;
    bool keep_unconnected_;
    bool connected_ = false;
    bool reading_ = false;
    bool stopped_ = false;
    int ready_fd_ = -1;
};

// A disconnect fault's byte budget for one connection: what may still be
// sent, and whether the link must be closed after it.
class ByteBudget {
public:
    ByteBudget(std::optional<std::uint64_t> limit, bool from_mark);
    // The bytes of `piece` that may go out; closing() tells whether the link
    // ends after them.
    std::string admit(const Piece& piece);
    bool closing() const { return closing_; }

private:
    std::optional<std::uint64_t> limit_;
    bool counting_;
    std::uint64_t counted_ = 0;
    bool closing_ = false;
};

}  // namespace vorlix::sim
