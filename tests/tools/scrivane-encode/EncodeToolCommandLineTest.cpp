// SPDX-License-Identifier: LGPL-2.1-or-later
// The command lines of the three tools as a user meets them: the forms every encoder takes (one input and no
// output, bundled and attached short options), one line and a hint for a mistake, what -v says, --help and
// --version everywhere, and the bash completions.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

namespace encode_test {
namespace {

// Looks for fixed pieces of the help text, so other wording may change freely while the examples
// heading and these exit statuses stay.
TEST_F(EncodeToolTest, HelpShowsExamplesAndExitStatuses) {
    const ToolRun run = Run("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("examples:\n  scrivane-encode "), std::string::npos) << run.output;
    // The leading spaces belong to the match: they hold the statuses right-aligned, two-digit ones
    // with one space more than three-digit ones.
    for (const char* status :
         {"    11  the output exists", "    12  the input ended early", "   129  stopped by SIGHUP",
          "   130  stopped by Ctrl-C", "   143  stopped by SIGTERM"}) {
        EXPECT_NE(run.output.find(status), std::string::npos) << status << " in\n" << run.output;
    }
}

// One command line and all that is expected of it. The words IN, OLD and DIR in the arguments are
// replaced by quoted paths when the test runs, because the scratch directory is not known when the
// table is built.
struct CommandCase {
    const char* name;
    const char* tool;      // in the build's bin/
    const char* arguments; // IN is a one-second WAV file in the scratch directory, OLD an existing out.wma,
                           // DIR the directory "album" there
    int status;
    const char* errors; // all of standard error, or when it starts with '~' a part of it
    const char* output; // a part of standard output; "" when anything goes
    const char* writes; // the file the run leaves in the scratch directory; "" for none asked
};

// The fixture is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class CommandLineTest : public EncodeToolTest, public ::testing::WithParamInterface<CommandCase> {};

// Prepares just the files that the arguments mention, runs the tool, then checks status, standard
// error, standard output, the file written and that nothing is left over, for failing commands as
// well as successful ones.
TEST_P(CommandLineTest, AnswersAsEncodersDo) {
    const CommandCase& c = GetParam();
    std::string arguments = c.arguments;
    for (const std::string& word : {std::string("IN"), std::string("OLD"), std::string("DIR")}) {
        // The search starts again from the beginning after each replacement, so the paths put in
        // must not contain the word they replace, or the loop would not end. For the same reason a
        // case must not use these capitals for anything else.
        for (size_t at = arguments.find(word); at != std::string::npos; at = arguments.find(word)) {
            if (word == "IN") {
                arguments.replace(at, 2, judge::Quote(WriteWav("song.wav", WavFormat{44100, 2, 16, 1.0})));
            } else if (word == "OLD") {
                // The old content is no WMA, so a case that names out.wma in writes passes the
                // codec check only if the tool has replaced it.
                std::ofstream(PathOf("out.wma")) << "old";
                arguments.replace(at, 3, judge::Quote(PathOf("out.wma")));
            } else {
                // Only the path is put in; the directory is not created here, so the case that
                // writes album/song.wma also shows that the tool makes it.
                arguments.replace(at, 3, judge::Quote(PathOf("album")));
            }
        }
    }
    const ToolRun run = Run(arguments, (BinaryDirectory() / c.tool).string());
    EXPECT_EQ(run.status, c.status) << run.errors;
    // The '~' is a mark for this test and is skipped before searching. An empty expectation takes
    // the other branch, where it demands that standard error be silent.
    if (c.errors[0] == '~') {
        EXPECT_NE(run.errors.find(c.errors + 1), std::string::npos) << run.errors;
    } else {
        EXPECT_EQ(run.errors, c.errors);
    }
    // An empty string is found in any output, so "" here asks for nothing, unlike in errors.
    EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    if (*c.writes) {
        EXPECT_EQ(judge::Probe(PathOf(c.writes)).codec, "wmav2") << c.writes;
    }
    EXPECT_TRUE(Leftovers().empty());
}

// A macro, so that the hint joins the literal before it at compile time and errors can stay a
// plain const char*; the argument must therefore be a string literal. After "unknown option -x" it
// adds a line break, the line naming the tool's --help, and a final line break.
#define HINT(tool) "\nTry '" tool " --help' for more information.\n"

// A mistake on the command line exits with 2 from scrivane-encode and scrivane-reg but with 1 from
// scrivane-regsvr. In a bundle, flags are read letter by letter until an option takes the rest as
// its value: -vb32k is -v and a bit rate of 32000, while -yx accepts -y and names only -x. Case
// names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandCase{"OneInputWritesBesideIt", "scrivane-encode", "IN", 0, "", "Wrote ", "song.wma"},
        CommandCase{"WmaInputNeedsAnOutput", "scrivane-encode", "song.WMA", 2,
                    "scrivane-encode: the output beside song.WMA would be song.WMA itself; name an OUTPUT" HINT(
                        "scrivane-encode"),
                    "", ""},
        CommandCase{"StandardInputNeedsAnOutput", "scrivane-encode", "-", 2,
                    "scrivane-encode: standard input needs an OUTPUT (- for standard output)" HINT(
                        "scrivane-encode"),
                    "", ""},
        CommandCase{"BundledFlags", "scrivane-encode", "-yq IN OLD", 0, "", "", "out.wma"},
        CommandCase{"AttachedValue", "scrivane-encode", "-vb32k IN OLD -y", 0, "~WMA 44100 Hz stereo 16-bit 32000 b/s",
                    "", "out.wma"},
        CommandCase{"AttachedJobsAndDirectory", "scrivane-encode", "-j2 -oDIR IN", 0, "", "1 file: 1 written",
                    "album/song.wma"},
        CommandCase{"UnknownLongOption", "scrivane-encode", "--bogus IN", 2,
                    "scrivane-encode: unknown option --bogus" HINT("scrivane-encode"), "", ""},
        CommandCase{"UnknownShortOptionInABundle", "scrivane-encode", "-yx IN", 2,
                    "scrivane-encode: unknown option -x" HINT("scrivane-encode"), "", ""},
        CommandCase{"FlagWithAValue", "scrivane-encode", "--quiet=1 IN", 2,
                    "scrivane-encode: option --quiet takes no value" HINT("scrivane-encode"), "", ""},
        CommandCase{"MissingValue", "scrivane-encode", "IN -b", 2,
                    "scrivane-encode: option -b needs a value" HINT("scrivane-encode"), "", ""},
        CommandCase{"BadValue", "scrivane-encode", "-j0 -o DIR IN", 2,
                    "scrivane-encode: option -j takes a count of files from 1 to 256, not '0'" HINT(
                        "scrivane-encode"),
                    "", ""},
        CommandCase{"QuietAndVerbose", "scrivane-encode", "-qv IN", 2,
                    "scrivane-encode: -q (--quiet) and -v (--verbose) contradict each other" HINT(
                        "scrivane-encode"),
                    "", ""},
        CommandCase{"EncodeVersion", "scrivane-encode", "--version", 0, "", "scrivane-encode ", ""},
        CommandCase{"RegsvrHelp", "scrivane-regsvr", "--help", 0, "", "usage: scrivane-regsvr", ""},
        CommandCase{"RegsvrVersion", "scrivane-regsvr", "--version", 0, "", "scrivane-regsvr ", ""},
        CommandCase{"RegsvrUnknownOption", "scrivane-regsvr", "-x mod.ax", 1,
                    "scrivane-regsvr: unknown option -x" HINT("scrivane-regsvr"), "", ""},
        CommandCase{"RegsvrNoModule", "scrivane-regsvr", "-s", 1,
                    "scrivane-regsvr: no MODULE given" HINT("scrivane-regsvr"), "", ""},
        CommandCase{"RegsvrMissingModule", "scrivane-regsvr", "/nonexistent/x.ax", 3,
                    "~failed: the module or a library it needs is not found; GetLastError returns 0x0000007e",
                    "", ""},
        CommandCase{"RegHelp", "scrivane-reg", "-h", 0, "", "usage: scrivane-reg export", ""},
        CommandCase{"RegVersion", "scrivane-reg", "--version", 0, "", "scrivane-reg ", ""},
        CommandCase{"RegUnknownCommand", "scrivane-reg", "frob", 2,
                    "scrivane-reg: unknown command frob (the commands are export, import and query)" HINT(
                        "scrivane-reg"),
                    "", ""},
        CommandCase{"RegQueryWithoutKey", "scrivane-reg", "query", 2,
                    "scrivane-reg: query needs a KEY" HINT("scrivane-reg"), "", ""}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

#undef HINT

// Asks for a rate other than the input's, so that the conversion line must appear, and for a set
// number of threads, so that its line does not depend on the machine.
TEST_F(EncodeToolTest, VerboseSaysWhatWasChosen) {
    const std::string input = WriteWav("in.wav", WavFormat{48000, 2, 16, 1.0});
    const ToolRun run =
        Run("-v --threads 2 --rate 44100 " + judge::Quote(input) + " " + judge::Quote(PathOf("out.wma")));
    ASSERT_EQ(run.status, 0) << run.errors;
    // Each piece is searched for on its own, so their order is not checked. Those ending in a line
    // break fix the end of the line; the timings stop before the figure, which differs from run to
    // run.
    for (const char* line :
         {": input: 48000 Hz stereo 16-bit PCM\n", ": encoding: WMA 44100 Hz stereo 16-bit 128000 b/s\n",
          ": conversion: 48000 to 44100 Hz, in the Windows Media writer\n", ": encoder threads: 2 (--threads)\n",
          ": graph: WAV source -> Orvell Scrivane\n", ": planning took ", ": building the graph took ",
          ": encoding took ", ": finishing took "}) {
        EXPECT_NE(run.errors.find(line), std::string::npos) << line << " in\n" << run.errors;
    }
}

// What bash offers after the words typed, with the tool's completion loaded and the build's tools first on
// the PATH.
std::string Complete(const std::string& tool, const std::string& words) {
    // The completion is loaded from the source tree, where each tool's script bears the tool's
    // name in a directory of the same name.
    const std::string script = std::string(SCRIVANE_SOURCE_DIR) + "/tools/" + tool + "/" + tool + ".bash";
    // The completion functions are named after the tools with an underscore for the hyphen. Any
    // name not listed falls through to scrivane_reg, so a new tool needs a branch here.
    const std::string function = "_" + std::string(tool == "scrivane-encode"   ? "scrivane_encode"
                                                   : tool == "scrivane-regsvr" ? "scrivane_regsvr"
                                                                               : "scrivane_reg");
    // Does by hand what bash does on a Tab: fills COMP_WORDS, points COMP_CWORD at the last word,
    // calls the function and prints COMPREPLY. The words go in unquoted so that the shell splits
    // them and '' counts as an empty word. The script as a whole is quoted, which leaves its
    // ${...} to the inner bash. Sorting frees the expectations from the order of the offers.
    return judge::Capture("PATH=" + judge::Quote(BinaryDirectory().string()) + ":$PATH bash -c " +
                          judge::Quote(". " + judge::Quote(script) + "; COMP_WORDS=(" + words +
                                       "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
                                       "; printf '%s\\n' \"${COMPREPLY[@]}\" | sort"));
}

// Needs no scratch files, hence no fixture. With nothing to offer, printf still prints its format
// once, so "\n" stands for no offers, as after -b or --title, whose values are free. Expected
// lists must be written in sorted order.
TEST(CompletionTest, OffersTheOptionsAndValuesOfEachTool) {
    const struct {
        const char* tool;
        const char* words; // the last one is being completed; '' is an empty word
        const char* offered;
    } cases[] = {
        {"scrivane-encode", "scrivane-encode --bit", "--bitrate\n--bits\n"},
        {"scrivane-encode", "scrivane-encode -b ''", "\n"},
        {"scrivane-encode", "scrivane-encode --no-", "--no-copy-tags\n--no-overwrite\n"},
        {"scrivane-encode", "scrivane-encode --codec ''", "lossless\npro\nwma\n"},
        {"scrivane-encode", "scrivane-encode --title ''", "\n"},
        {"scrivane-regsvr", "scrivane-regsvr --", "--help\n--version\n"},
        {"scrivane-reg", "scrivane-reg ex", "export\n"},
        {"scrivane-reg", "scrivane-reg query HKC", "HKCR\nHKCU\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Complete(c.tool, c.words), c.offered) << c.words;
    }
}

} // namespace
} // namespace encode_test
