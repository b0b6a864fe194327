/*
 * Implements the link's two queues, each guarded by one mutex. Output pieces queue up unless no
 * host is connected and unconnected output is not kept; each enqueue then bumps an eventfd so a
 * poller wakes, and take_output() drains that counter and moves the whole queue out. Typed input
 * is appended to a buffer that read_byte() consumes one byte at a time, blocking until a byte
 * arrives or stop() is called. ByteBudget trims outgoing pieces to a limit counted either from the
 * first piece or from the first marked one.
 */
#include "sim/wire.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace vorlix::sim {

// If eventfd fails, ready_fd_ is -1 and the destructor skips the close.
Wire::Wire(bool keep_unconnected)
    : keep_unconnected_(keep_unconnected), ready_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Wire::~Wire() {
    if (ready_fd_ >= 0) ::close(ready_fd_);
}

void Wire::signal() {
    const std::uint64_t one = 1;
    // Each enqueue adds one to the eventfd counter; the result is ignored.
    [[maybe_unused]] const ssize_t n = ::write(ready_fd_, &one, sizeof one);
}

void Wire::connect(std::string_view greeting_first, std::string_view greeting_last) {
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
        // Pushed to the front, so it precedes output kept while unconnected; greeting_last goes
        // after it.
        if (!greeting_first.empty()) out_.push_front(Piece{std::string(greeting_first)});
        if (!greeting_last.empty()) out_.push_back(Piece{std::string(greeting_last)});
    }
    signal();
}

void Wire::disconnect() {
    std::lock_guard lock(mutex_);
    connected_ = false;
    if (!keep_unconnected_) out_.clear();
}

bool Wire::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

void Wire::push(Piece piece) {
    {
        std::lock_guard lock(mutex_);
        // Dropped without signalling, so the poller is not woken for nothing.
        if (!connected_ && !keep_unconnected_) return;
        out_.push_back(std::move(piece));
    }
    signal();
}

void Wire::write(std::string bytes) {
    if (!bytes.empty()) push(Piece{std::move(bytes)});
}

void Wire::write_all(std::vector<std::string> pieces) {
    if (pieces.empty()) return;
    {
        std::lock_guard lock(mutex_);
        if (!connected_ && !keep_unconnected_) return;
        for (auto& p : pieces)
            if (!p.empty()) out_.push_back(Piece{std::move(p)});
    }
    signal();
}

// An empty piece carrying only the mark; write() and write_all() never queue empty pieces.
void Wire::mark_count_start() { push(Piece{{}, true}); }

std::vector<Piece> Wire::take_output() {
    std::uint64_t count = 0;
    // The read zeroes the counter before the drain, so later pushes signal afresh; with nothing
    // pending the nonblocking read just fails.
    [[maybe_unused]] const ssize_t n = ::read(ready_fd_, &count, sizeof count);
    std::lock_guard lock(mutex_);
    std::vector<Piece> pieces(std::make_move_iterator(out_.begin()), std::make_move_iterator(out_.end()));
    out_.clear();
    return pieces;
}

void Wire::type(std::string_view bytes) {
    {
        std::lock_guard lock(mutex_);
        in_.append(bytes);
    }
    typed_.notify_all();
}

std::optional<char> Wire::read_byte() {
    std::unique_lock lock(mutex_);
    // Set for the whole wait, whatever wakes it: reading() judges the queue
    // itself, so bytes typed and taken back before the shell woke cannot
    // leave it looking busy.
    reading_ = true;
    typed_.wait(lock, [&] { return stopped_ || in_pos_ < in_.size(); });
    reading_ = false;
    if (stopped_) return std::nullopt;
    const char byte = in_[in_pos_++];
    // Once fully consumed the buffer is reset, so it does not grow.
    if (in_pos_ == in_.size()) {
        in_.clear();
        in_pos_ = 0;
    }
    return byte;
}

bool Wire::reading() const {
    std::lock_guard lock(mutex_);
    return reading_ && in_pos_ == in_.size();
}

void Wire::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    typed_.notify_all();
}

ByteBudget::ByteBudget(std::optional<std::uint64_t> limit, bool from_mark)
    : limit_(limit), counting_(limit.has_value() && !from_mark) {}

std::string ByteBudget::admit(const Piece& piece) {
    if (closing_) return {};
    // With from_mark, counting begins at the first marked piece, and only if nothing was counted
    // yet.
    if (piece.count_from_here && limit_ && !counting_ && counted_ == 0) counting_ = true;
    std::string bytes = piece.bytes;
    if (!counting_) return bytes;
    // With limit 10 and counted 7, a 5-byte piece is cut to 3 and closes the link; an exact fill
    // also closes it.
    if (counted_ + bytes.size() >= *limit_) {
        bytes.resize(static_cast<std::size_t>(*limit_ - counted_));
        counted_ = *limit_;
        closing_ = true;
        return bytes;
    }
    counted_ += bytes.size();
    return bytes;
}

}  // namespace vorlix::sim
