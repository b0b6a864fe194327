#pragma once
// What the screen tests share: the styles the screens use, a menu state with
// its widgets built, and drawing a whole frame through render_ui.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/screens/render.hpp"
#include "app/services/ports.hpp"
#include "app/state/menu_lists.hpp"
#include "app/state/ui_state.hpp"
#include "tui/buffer_assert.hpp"

namespace vorlix::app::test {

using tui::Buffer;
using tui::Color;
using tui::Rect;
using tui::Style;
using tui::testing_support::buffer_with_lines;
using tui::testing_support::buffers_equal;
using Rows = std::vector<std::string>;

const Style WHITE = Style().fg(Color::White);
// The active list or editor: white, and bold where there are no colours.
const Style ACTIVE = WHITE.mono(tui::Modifier::Bold);
const Style GREY = Style().fg(Color::DarkGray);
const Style SELECTED = Style().bg(Color::Blue).add_modifier(tui::Modifier::Italic);

inline PortList ports_named(std::initializer_list<const char*> names) {
    PortList list;
    for (const char* n : names) list.push_back(PortEntry{n});
    return list;
}

inline UiState menu_state(PortList ports = ports_named({"COM1", "COM3"})) {
    config::Config cfg;
    cfg.serial.baudrates = {9600, 115200, 230400};
    UiState s(ports, cfg, "config.toml");
    EXPECT_TRUE(build_menu_widgets(s).has_value());
    s.about_line = "Vorlix version 0.1.5-abc1234";
    return s;
}

inline Buffer draw(UiState& s, std::uint16_t w, std::uint16_t h) {
    Buffer b = Buffer::empty(Rect{0, 0, w, h});
    auto r = render_ui(s, b);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().debug());
    return b;
}

inline Rows symbols(const Buffer& b) {
    Rows rows;
    for (std::uint16_t y = 0; y < b.area().height; ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < b.area().width; ++x) row += b.cell(x, y).symbol;
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<Sample> ramp() { return {{100, -128}, {100.5, -96}, {101, -64}, {101.5, -32}, {102, 0}}; }

}  // namespace vorlix::app::test
