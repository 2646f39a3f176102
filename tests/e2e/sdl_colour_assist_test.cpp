// SPDX-License-Identifier: MIT
// Colour assist and the projector view in the window: the legend's digit colours, photographed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/sdl_harness.h"
#include "host/colour/colour_assist.h"
#include "host/colour/projector.h"
#include "support/colour_vision.h"

namespace {

using namespace sdltest;

using SdlColourAssist = XWindowKeys;

// The legend's rows for the digits 0 to 9, each sampled left of its text and below where the
// host's note can reach.
const int DIGIT_ROW_TOPS[10] = {26, 64, 104, 144, 184, 224, 264, 304, 344, 384};

std::vector<host::Rgb> digit_colours(const Image &picture)
{
    std::vector<host::Rgb> out;
    for (int top : DIGIT_ROW_TOPS) {
        const uint32_t p = picture.at(350, top + 8);
        out.push_back(host::Rgb{uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
    }
    return out;
}

double closest_digits(const Image &picture, host::ColourAssist kind)
{
    const std::vector<host::Rgb> digits = digit_colours(picture);
    return colourvision::closest_pair(digits.data(), int(digits.size()), kind).delta_e;
}

constexpr uint32_t PANEL = 0x157d12;   // the repair bench's green, 0xBBGGRR

// White of the host's note in the band above the bench's panels (the picture's top 12 rows,
// where the console draws nothing), which leaves the legend's header uncovered.
int note_in_band(const Image &window) { return count_colour(window, 100, 0, 540, 12, 0xffffff); }

TEST_F(SdlColourAssist, ColourAssistRecoloursOnlyTheWindowF3CyclesItAndTheSettingsKeepIt)
{
    const std::string dir = temp_dir("sdl_colour");
    const std::string pictures = temp_dir("sdl_colour_pictures");

    // The repair bench from frame 301 on, its clock running for a minute: the legend stays.
    const std::string script = std::string(VOLTWING_SOURCE) + "/tests/e2e/scripts/timeout.txt";
    const int shot = 305;   // passed before the keys below are done, since the bench shows at 301
    // The settings file names another filter: the command line wins over it.
    std::filesystem::create_directories(dir + "/config/voltwing");
    write_file(dir + "/config/voltwing/settings", "volume = 80\ncolour-assist = deutan\n");
    Child c = spawn({VOLTWING_BINARY, "--scale", "1", "--clock", CLOCK, "--input", script,
                     "--colour-assist", "protan", "--shots", std::to_string(shot), "--shot-dir",
                     dir},
                    on_x({{"XDG_PICTURES_DIR", pictures}}),
                    dir);
    // Photographs the window until it shows the bench and `done` holds of the picture.
    auto photograph_until = [&](const std::string &name, Image &out, auto done) {
        for (int attempt = 0; attempt < 150; ++attempt) {
            if (photograph(tools, display, centred(640, 448), dir + "/" + name + ".png", out) &&
                count_colour(out, 0, 0, 320, 448, PANEL) > 320 * 448 / 2 && done(out))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    using host::ColourAssist;
    const std::string xdo = "'" + tools.xdotool + "' ";
    Image protan, deutan, tritan;
    auto apart = [](ColourAssist kind) {
        return [kind](const Image &im) { return closest_digits(im, kind) >= 20; };
    };
    auto noted = [&](ColourAssist kind) {
        return [kind](const Image &im) {
            return closest_digits(im, kind) >= 20 && note_in_band(im) > 10;
        };
    };
    const bool seen_protan = photograph_until("protan", protan, apart(ColourAssist::protan));
    const bool keys = seen_protan &&
                      on_display(display, xdo + "search --sync --name Voltwing windowfocus --sync");
    const bool seen_deutan = keys && on_display(display, xdo + "key F3") &&
                             photograph_until("deutan", deutan, noted(ColourAssist::deutan));
    const bool seen_tritan = seen_deutan && on_display(display, xdo + "key F3") &&
                             photograph_until("tritan", tritan, noted(ColourAssist::tritan));
    // F4 puts the projector view on top: the brown row lightened, the tritan filter kept.
    Image projected;
    auto projector_on = [](const Image &im) {
        return digit_colours(im)[1] == host::projector_targets(ColourAssist::tritan)[1] &&
               closest_digits(im, ColourAssist::tritan) >= 20 && note_in_band(im) > 10;
    };
    const bool seen_projector = seen_tritan && on_display(display, xdo + "key F4") &&
                                photograph_until("projector", projected, projector_on);
    const bool shot_taken = seen_projector && on_display(display, xdo + "key F12 sleep 0.5");
    kill(c.pid, SIGINT);
    ASSERT_EQ(wait_for(c, 30), 0) << read_file(c.err_path);
    EXPECT_TRUE(seen_protan) << "--colour-assist protan: the legend never looked apart";
    EXPECT_TRUE(seen_deutan) << "F3 did not switch to deutan with its note";
    EXPECT_TRUE(seen_tritan) << "F3 did not switch to tritan with its note";
    EXPECT_TRUE(seen_projector) << "F4 did not put the projector view on with its note";
    ASSERT_TRUE(shot_taken);

    // The console's picture of a frame of the same run, from the headless host.
    const std::string headless = temp_dir("sdl_colour_headless");
    auto console_frame = [&](unsigned long long frame, Image &out) {
        const std::string n = std::to_string(frame);
        RunResult h = run_voltwing({"--headless", "--frames", n, "--clock", CLOCK, "--input",
                                    script, "--shots", n, "--shot-dir", headless});
        char file[32];
        std::snprintf(file, sizeof file, "/%06llu.png", frame);
        return h.status == 0 && read_png(headless + file, out);
    };
    // As the console draws it, the legend fails each of these eyes; the window did not.
    Image console;
    ASSERT_TRUE(console_frame(unsigned(shot), console));
    for (auto [kind, window] : {std::pair{ColourAssist::protan, &protan},
                                {ColourAssist::deutan, &deutan},
                                {ColourAssist::tritan, &tritan}}) {
        const double before = closest_digits(console, kind), after = closest_digits(*window, kind);
        std::printf("%s: closest digit colours %.1f in the console's picture, %.1f in the "
                    "window\n",
                    host::colour_assist_name(kind), before, after);
        EXPECT_LT(before, 20) << host::colour_assist_name(kind);
        // Each row shows exactly its filter's colour for it.
        const std::vector<host::Rgb> shown = digit_colours(*window);
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(shown[i], host::band_targets(kind)[i])
                << host::colour_assist_name(kind) << ", digit " << i;
    }
    // The bench's panel and its white text are the console's colours. (A few of the text's
    // blended edge pixels may land on the panel's colour or leave it.)
    for (const Image *window : {&protan, &deutan, &tritan, &projected})
        for (uint32_t colour : {PANEL, 0xffffffu}) {
            const int want = count_colour(console, 10, 100, 320, 400, colour);
            EXPECT_NEAR(count_colour(*window, 10, 100, 320, 400, colour), want, want / 1000)
                << std::hex << colour;
        }

    // The console's own picture is untouched: --shots and F12 write it as it was drawn.
    char name[32];
    std::snprintf(name, sizeof name, "/%06d.png", shot);
    const std::string window_shot = read_file(dir + name);
    EXPECT_FALSE(window_shot.empty()) << "the window wrote no shot of frame " << shot;
    EXPECT_TRUE(window_shot == read_file(headless + name))
        << "--shots in the window wrote other bytes than the headless host";
    unsigned long long shot_frame = 0;
    std::string shot_path;
    const std::string said = read_file(c.err_path);
    ASSERT_TRUE(said_screenshot(said, shot_frame, shot_path)) << said;
    ASSERT_GE(shot_frame, 301u);
    ASSERT_LE(shot_frame, 4000u);
    Image saved, drawn;
    ASSERT_TRUE(console_frame(shot_frame, drawn));
    ASSERT_TRUE(read_png(shot_path, saved)) << shot_path;
    EXPECT_EQ(differing(saved, drawn), 0)
        << "the F12 picture is not the console's frame " << shot_frame;

    // The filter last chosen is kept for the next run.
    const std::string settings = read_file(dir + "/config/voltwing/settings");
    EXPECT_EQ(settings, "volume = 80\ncolour-assist = tritan\nprojector = yes\n");
}

}  // namespace
