// SPDX-License-Identifier: MIT
// Practice: straight to the repair, one job after another, the game over and a new try, relaxed.
#include "e2e/scenario_support.h"

using namespace scenario;

namespace {

// The clock tests/e2e/scripts/practice.txt was found at: a first job of one resistor.
const char *kPracticeClock = "1700000309";

Played practise(const std::vector<std::string> &extra, const std::vector<int> &shots,
                const std::string &name)
{
    Played run;
    run.dir = testsupport::temp_dir(name);
    std::vector<std::string> args = {"--headless", "--clock", kPracticeClock, "--shots",
                                     testsupport::comma_list(shots), "--shot-dir", run.dir};
    args.insert(args.end(), extra.begin(), extra.end());
    run.result = testsupport::run_voltwing(args);
    run.lines = testsupport::split_lines(run.result.out);
    return run;
}

int jobs_of(const std::vector<std::string> &lines)
{
    int n = 0;
    for (const std::string &e : events(lines))
        n += e == "Generating resistor 0";
    return n;
}

TEST(Practice, GoesStraightToTheRepairJobAfterJobAndTriesAgainAfterTheGameOver)
{
    Played run = practise({"--input", script_path("practice.txt")},
                          {300, 333, 341, 2883, 2884, 2960, 2961}, "scenario-practice");
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    // No flight and no crash: a job at start, the next at the good check, a third at the new
    // try; the second has two resistors.
    const std::vector<std::string> expected = {
        "Generating resistor 0", "Generating resistor 0", "Generating resistor 1",
        "Generating resistor 0", "Generating resistor 1", "Generating resistor 2",
        "Generating resistor 3"};
    EXPECT_EQ(events(run.lines), expected);
    const std::vector<std::pair<int, Scene>> scenes = {
        {300, Scene::explanation}, {333, Scene::repair},   {341, Scene::repair},
        {2883, Scene::repair},     {2884, Scene::game_over}, {2960, Scene::game_over},
        {2961, Scene::repair},
    };
    for (auto [frame, scene] : scenes)
        EXPECT_STREQ(name_of(scene_of(run.shot(frame))), name_of(scene)) << "frame " << frame;
    // The good check put up a job of two: a second resistor at y 200.
    EXPECT_GT(testsupport::count_colour(run.shot(341), 10, 205, 320, 220, kBlack), 100);
    EXPECT_EQ(testsupport::count_colour(run.shot(333), 10, 205, 320, 220, kBlack), 0);
}

TEST(Practice, RelaxedRunsTheCountdownAtHalfSpeed)
{
    // One resistor, 20 steps: 1280 frames plain, twice that relaxed.
    const std::string dir = testsupport::temp_dir("scenario-practice-relaxed");
    const std::string script = dir + "/start.txt";
    testsupport::write_file(script, "320 start\n322\n2900 end\n");
    const std::vector<int> shots = {1700, 2500, 2900};
    Played plain = practise({"--input", script, "--practice"}, shots, "scenario-practice-plain");
    Played relaxed = practise({"--input", script, "--practice", "relaxed"}, shots,
                              "scenario-practice-half");
    ASSERT_EQ(plain.result.status, 0) << plain.result.err;
    ASSERT_EQ(relaxed.result.status, 0) << relaxed.result.err;
    EXPECT_EQ(jobs_of(plain.lines), 1);
    EXPECT_EQ(jobs_of(relaxed.lines), 1);
    const struct { int frame; Scene plain, relaxed; } rows[] = {
        {1700, Scene::game_over, Scene::repair},
        {2500, Scene::game_over, Scene::repair},
        {2900, Scene::game_over, Scene::game_over},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(name_of(scene_of(plain.shot(r.frame))), name_of(r.plain)) << r.frame;
        EXPECT_STREQ(name_of(scene_of(relaxed.shot(r.frame))), name_of(r.relaxed)) << r.frame;
    }
}

TEST(Practice, ARecordingReplaysInPracticeWithTheSameLogPicturesAndSound)
{
    const std::string dir = testsupport::temp_dir("scenario-practice-replay");
    const std::vector<int> shots = {341, 2884};
    Played recorded = practise({"--input", script_path("practice.txt"), "--record",
                                dir + "/rec.txt", "--wav", dir + "/rec.wav"},
                               shots, "scenario-practice-rec");
    ASSERT_EQ(recorded.result.status, 0) << recorded.result.err;
    const std::string rec = testsupport::read_file(dir + "/rec.txt");
    EXPECT_NE(rec.find("\npractice\n"), std::string::npos) << rec;
    // No --practice: the recording says it.
    Played replay = practise({"--input", dir + "/rec.txt", "--wav", dir + "/replay.wav"}, shots,
                             "scenario-practice-replayed");
    ASSERT_EQ(replay.result.status, 0) << replay.result.err;
    EXPECT_EQ(replay.result.out, recorded.result.out);
    EXPECT_EQ(testsupport::read_file(dir + "/replay.wav"), testsupport::read_file(dir + "/rec.wav"));
    for (int f : shots)
        EXPECT_EQ(replay.shot(f).rgba, recorded.shot(f).rgba) << "frame " << f;

    // An option that says another start than the recording is refused before power-on.
    testsupport::RunResult clash = testsupport::run_voltwing(
        {"--headless", "--input", dir + "/rec.txt", "--practice", "relaxed"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("recorded as \"practice\", which --practice contradicts"),
              std::string::npos)
        << clash.err;
    EXPECT_TRUE(clash.out.empty());
}

}  // namespace
