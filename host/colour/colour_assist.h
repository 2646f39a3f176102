// SPDX-License-Identifier: MIT
// Colour assist: a filter on the picture a host shows, for players with a colour-vision deficiency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace host {

// protan, deutan, tritan: for a viewer missing the long, middle or short-wavelength cones.
enum class ColourAssist : uint8_t { none, protan, deutan, tritan };

const char *colour_assist_name(ColourAssist kind);
// What the player reads in the note when a filter is switched (e.g. "red-weak: protan").
const char *colour_assist_label(ColourAssist kind);
// Accepts the names colour_assist_name gives; false for anything else.
bool parse_colour_assist(std::string_view name, ColourAssist &kind);
// The order F3 goes through: none, protan, deutan, tritan, none.
ColourAssist next_colour_assist(ColourAssist kind);

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// The game's twelve band colours, black (0) to white (9), then gold and silver: the colours
// the filters are tuned to tell apart.
constexpr int BAND_COLOURS = 12;
extern const Rgb band_colours[BAND_COLOURS];
// Where `kind`'s filter puts each band colour (none: where they are).
const Rgb *band_targets(ColourAssist kind);

// The filter: every colour moves by a smooth displacement that puts each band colour exactly
// on its target and leaves the panel, the background, the title, the resistor's body, black
// and white where they are. With the projector view (host/colour/projector.h) it is one
// filter too: the targets are the colour assist's, then the projector's (which lightens the
// legend's brown and what the colour assist left below 4.5:1 against black), and the title
// moves to the projector's lighter purple. It is sampled once into a table of 64 steps a channel, so a
// frame costs one look-up per change of colour along a row.
class ColourFilter {
public:
    explicit ColourFilter(ColourAssist kind, bool projector = false);
    ColourAssist kind() const { return kind_; }
    bool projector() const { return projector_; }
    // Pixels are 0xAABBGGRR words (bytes R, G, B, A); the fourth byte passes through. `in`
    // and `out` may be the same buffer.
    void apply(const uint32_t *in, uint32_t *out, size_t count) const;
    Rgb map(Rgb c) const;

private:
    ColourAssist kind_;
    bool projector_;
    // Per cell, the displacement of its colours: signed bytes for R, G, B in a word.
    std::unique_ptr<uint32_t[]> cells_;
};

// What the player reads in the note when the projector view is switched.
const char *projector_label(bool on);

// The filter a host has in force, as the player switches the colour assist and the projector
// view; each table is built once, when its filter is first chosen.
class ColourAssistChoice {
public:
    explicit ColourAssistChoice(ColourAssist kind = ColourAssist::none, bool projector = false)
    {
        projector_ = projector;
        set(kind);
    }
    ColourAssist kind() const { return kind_; }
    bool projector() const { return projector_; }
    void set(ColourAssist kind);
    void set_projector(bool on);
    // The next filter in F3's order, now in force.
    ColourAssist cycle();
    // Null while the choice is none and the projector view off.
    const ColourFilter *filter() const { return filters_[size_t(kind_)][projector_].get(); }

private:
    void build();

    ColourAssist kind_ = ColourAssist::none;
    bool projector_ = false;
    std::unique_ptr<ColourFilter> filters_[4][2];
};

}  // namespace host
