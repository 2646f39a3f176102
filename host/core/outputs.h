// SPDX-License-Identifier: MIT
// The outputs of a run: the check that none lands on an input, a game file or another output.
#pragma once

#include <string>

namespace host {

struct Options;

// Refuses outputs (--record, --wav, the shot directory and each shot) that name the --input
// script or one another; in the second form, a file of the game's data; in the third, a file
// a host reads of its own (`what` names it in the refusal: "the settings file").
bool check_outputs(const Options &options, std::string &error);
bool check_outputs_against_data(const Options &options, const std::string &data,
                                std::string &error);
bool check_outputs_against_file(const Options &options, const std::string &what,
                                const std::string &path, std::string &error);

}  // namespace host
