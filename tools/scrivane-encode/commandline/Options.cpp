// SPDX-License-Identifier: LGPL-2.1-or-later
// Command-line parsing for scrivane-encode: one table of options, walked by the parser and printed as the
// usage, so that what is accepted and what is described cannot drift apart.
#include "tools/scrivane-encode/commandline/Options.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/scrivane-encode/commandline/ShownText.h"

namespace scrivane_encode {

namespace {

// A whole number in [low, high]; "k" multiplies by 1000 and "M" by 1000000 where allowed (bit rates).
bool ParseNumber(const std::string& text, uint32_t low, uint32_t high, bool allowKilo, uint32_t* value) {
    // strtoull takes a sign itself and turns "-1" into a huge unsigned value, so a leading sign is
    // refused before the text reaches it.
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str()) {
        return false;
    }
    if (allowKilo && (*end == 'k' || *end == 'K' || *end == 'M')) {
        const unsigned long long scale = *end == 'M' ? 1000000 : 1000;
        // Comparing against the quotient keeps the product within 32 bits without having to
        // multiply first: 4294967k passes as 4294967000, while 4294968k is refused.
        if (number > 0xFFFFFFFFull / scale) {
            return false;
        }
        number *= scale;
        ++end;
    }
    // Text left after the number or its suffix refuses the whole value, so "128kb" fails, and so
    // does "1m", since the small m is no suffix. Because `high` is 32 bits wide, the cast below
    // loses nothing.
    if (*end != '\0' || number < low || number > high) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

// Both bounds are inclusive. `range` must read on after "option NAME takes", because
// OptionUse::Number puts it there in its refusal.
struct NumberRange {
    uint32_t low, high;
    bool allowKilo;
    const char* range; // for the error sentence
};

const NumberRange kBitRate = {1, 0xFFFFFFFFu, true,
                              "a positive number of bits per second (such as 128000, 128k or 1M)"};
const NumberRange kQuality = {0, 100, false, "a quality from 0 to 100"};
const NumberRange kPasses = {1, 2, false, "1 or 2"};
const NumberRange kBufferWindow = {0, 3600000, false, "milliseconds from 0 to 3600000"};
const NumberRange kChannels = {1, 8, false, "a channel count from 1 to 8"};
// The bounds alone would let 12 through; the --bits row adds the test for a multiple of 8, where
// 12 leaves 4 and is refused, while 24 leaves 0 and passes.
const NumberRange kBits = {8, 32, false, "8, 16, 24 or 32 bits"};
const NumberRange kRate = {1, 192000, false, "a sample rate from 1 to 192000 Hz"};
const NumberRange kJobs = {1, 256, false, "a count of files from 1 to 256"};
const NumberRange kThreads = {1, 256, false, "a thread count from 1 to 256"};

// One option on the command line, as the user spelled it, with its value when it takes one.
struct OptionUse {
    // Holds the spelling that was typed, without an attached value, so that error sentences name
    // the option as the user wrote it.
    std::string name; // "--bitrate" or "-b"
    std::string value;
    Options* options;
    std::string* error;

    // Returns false in every case, so a check can be written as "test || Refuse(sentence)" and its
    // result handed straight back to the parser.
    bool Refuse(const std::string& sentence) {
        *error = sentence;
        return false;
    }
    // On failure the target keeps its old value and the sentence quotes the refused text through
    // Shown, which escapes and shortens it.
    bool Number(const NumberRange& range, uint32_t* target) {
        return ParseNumber(value, range.low, range.high, range.allowKilo, target) ||
               Refuse("option " + name + " takes " + range.range + ", not '" + Shown(value) + "'");
    }
    // Parses into a local first, so the optional is filled by an accepted number and a refused one
    // does not make the option look given. CheckChoices relies on that when it tests for presence.
    bool Number(const NumberRange& range, std::optional<uint32_t>* target) {
        uint32_t number = 0;
        if (!Number(range, &number)) {
            return false;
        }
        *target = number;
        return true;
    }
};

// Declared ahead because the two types refer to each other: an apply function takes the row, and
// the row stores the apply function.
struct OptionRow;
using ApplyFunction = bool (*)(const OptionRow& row, OptionUse& use);

struct OptionRow {
    const char* longName; // without its dashes
    char shortName;       // 0 for none
    // This also steers the parser: a row with a name here consumes a value, while a row with
    // nullptr refuses one attached with '='.
    const char* value;    // the value's name in the usage; nullptr for an option that takes none
    const char* help;     // its lines in the usage, '\n' between them
    // A plain function pointer, so the lambdas in the table must capture nothing; what they need
    // arrives through OptionUse.
    ApplyFunction apply;
};

// Looks the attribute up by the row's long name, so each row that uses this function needs an
// entry of the same name in the tag table. Without one the lookup returns an empty name, and the
// tag would be appended under it.
bool ApplyTag(const OptionRow& row, OptionUse& use) {
    return AddCommandLineTag(TagOptionAttribute(std::string("--") + row.longName), use.value,
                             &use.options->encoding.tags, use.error);
}

// The preprocessor splits arguments at commas that stand outside parentheses, and braces do not
// protect them. A body passed here must therefore keep its commas inside parentheses, as in a
// call, or inside string literals.
#define APPLY(statement) [](const OptionRow&, OptionUse& use) -> bool { statement; }
// The flag can only be raised, so repeating such an option changes nothing.
#define SETS(field) APPLY(use.options->field = true; return true)

// Row order is the order of the usage text. Long names and short letters must stay unique, since
// both lookups return the first match and a later duplicate could not be reached.
const OptionRow kOptions[] = {
    {"codec", 0, "wma|pro|lossless", "codec (default wma)", APPLY({
         EncodingChoices& encoding = use.options->encoding;
         encoding.codecGiven = true;
         if (use.value == "wma") {
             // Values are compared exactly, so "WMA" is refused. Naming the default codec still
             // differs from leaving the option out, because codecGiven was set above.
             encoding.codec = Codec::Wma;
         } else if (use.value == "pro") {
             encoding.codec = Codec::Professional;
         } else if (use.value == "lossless") {
             encoding.codec = Codec::Lossless;
         } else {
             return use.Refuse("option " + use.name + " takes wma, pro or lossless, not '" +
                               Shown(use.value) + "'");
         }
         return true;
     })},
    {"bitrate", 'b', "BPS",
     "constant bit rate, e.g. 128000, 128k or 1M (default: the offered one\n"
     "nearest 128k from below for the input's rate and channels)",
     APPLY(return use.Number(kBitRate, &use.options->encoding.bitRate))},
    {"quality", 0, "Q", "variable bit rate at quality Q (0-100) instead of a bit rate",
     APPLY(return use.Number(kQuality, &use.options->encoding.quality))},
    {"passes", 0, "1|2", "encoding passes, with --quality (default 1)",
     APPLY(return use.Number(kPasses, &use.options->encoding.passes))},
    {"drm", 0, nullptr, "mark the file for DRM", SETS(encoding.drm)},
    {"buffer-window", 0, "MS", "writer buffer window in milliseconds (default 3000)", APPLY({
         // The default window given by name is the default, which --own-conversion takes too.
         uint32_t& window = use.options->encoding.bufferWindow;
         if (!use.Number(kBufferWindow, &window)) {
             // A refused number leaves the window as it was. An accepted 3000 is stored as 0
             // below, while 5000 stays 5000, so CheckChoices can recognise the default by
             // comparing with 0.
             return false;
         }
         window = window == kDefaultBufferWindow ? 0 : window;
         return true;
     })},
    {"channels", 0, "N", "encoded channel count",
     APPLY(return use.Number(kChannels, &use.options->encoding.channels))},
    {"bits", 0, "N", "encoded bits per sample", APPLY({
         std::optional<uint32_t>& bits = use.options->encoding.bits;
         return use.Number(kBits, &bits) &&
                (*bits % 8 == 0 ||
                 use.Refuse("option " + use.name + " takes " + kBits.range + ", not '" + use.value + "'"));
     })},
    {"rate", 0, "HZ", "encoded sample rate", APPLY(return use.Number(kRate, &use.options->encoding.rate))},
    {"own-conversion", 0, nullptr,
     "convert rate, width and channels in the filter (at most 2 channels);\n"
     "uses the short settings record: WMA codec, 3000 ms window",
     SETS(encoding.ownConversion)},
    {"title", 0, "TEXT", "the title (an empty TEXT drops a tag copied from the input)", ApplyTag},
    {"artist", 0, "TEXT", "the artist", ApplyTag},
    {"album", 0, "TEXT", "the album", ApplyTag},
    {"album-artist", 0, "TEXT", "the album's artist", ApplyTag},
    {"year", 0, "TEXT", "the year", ApplyTag},
    {"genre", 0, "TEXT", "the genre", ApplyTag},
    {"track", 0, "N[/TOTAL]", "the track number", ApplyTag},
    {"comment", 0, "TEXT", "a comment", ApplyTag},
    {"composer", 0, "TEXT", "the composer", ApplyTag},
    {"copyright", 0, "TEXT", "the copyright notice", ApplyTag},
    {"tag", 0, "NAME=VALUE", "set any other header attribute, e.g. --tag WM/Publisher=Orvell",
     APPLY(return AddNamedTag(use.value, &use.options->encoding.tags, use.error))},
    {"picture", 0, "FILE", "a JPEG or PNG front cover",
     APPLY(use.options->encoding.picture = use.value; return true)},
    {"no-copy-tags", 0, nullptr, "leave out the input's own tags (copied by default)",
     SETS(encoding.noCopyTags)},
    {"output-dir", 'o', "DIR", "encode every INPUT into DIR/<input name>.wma", APPLY({
         use.options->outputDirectory = use.value;
         return !use.value.empty() || use.Refuse("option " + use.name + " needs a directory");
     })},
    {"jobs", 'j', "N", "with -o: encode N files at once (default 1)",
     APPLY(return use.Number(kJobs, &use.options->jobs))},
    {"overwrite", 'y', nullptr, "replace an existing OUTPUT (with -o: instead of skipping it)",
     SETS(overwrite)},
    {"no-overwrite", 'n', nullptr,
     "never replace an existing OUTPUT (default: ask on a terminal,\n"
     "else keep it; with -o: skip it)",
     SETS(noOverwrite)},
    {"threads", 0, "N", "encode on N threads (the Linux runtime; default: its setting)",
     APPLY(return use.Number(kThreads, &use.options->encoding.threads))},
    {"list-formats", 0, nullptr,
     "list the formats the Windows Media runtime offers (those for the\n"
     "codec, rate, channels and INPUT given), then exit",
     SETS(listFormats)},
    {"quiet", 'q', nullptr, "print nothing but errors", SETS(quiet)},
    {"verbose", 'v', nullptr,
     "say what was chosen: the graph's filters, the formats, where\n"
     "conversion happens, the threads and the time of each stage",
     SETS(verbose)},
    {"version", 0, nullptr, "print the version and exit", SETS(version)},
    {"help", 'h', nullptr, "print this text and exit", SETS(help)},
};

#undef SETS
#undef APPLY

// The whole name must match: "--bit" does not stand for "--bitrate". The returned pointer refers
// to the static table and stays valid for the life of the program.
const OptionRow* FindLong(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        if (name == row.longName) {
            return &row;
        }
    }
    return nullptr;
}

const OptionRow* FindShort(char name) {
    for (const OptionRow& row : kOptions) {
        // Rows without a short letter hold 0, so the first test keeps a zero character from
        // matching one of them.
        if (row.shortName != 0 && row.shortName == name) {
            return &row;
        }
    }
    return nullptr;
}

// Walks the arguments through the table; what is no option is collected in `positional`.
bool WalkArguments(int argc, char** argv, Options* options, std::vector<std::string>* positional,
                   std::string* error) {
    // Starts after the program name. The index also moves inside nextValue, which captures it by
    // reference, so an argument taken as a value is not looked at again as an option or input.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Everything after "--" is copied unexamined, which lets a file be called "-x". When "--"
        // comes last, the copied range is empty.
        if (arg == "--") {
            positional->insert(positional->end(), argv + i + 1, argv + argc);
            return true;
        }
        // A lone "-" counts as a positional argument because it stands for standard input or
        // output. The size test also guarantees that arg[0] and arg[1] exist for the code below.
        // Options and file names may be mixed in any order.
        if (arg.size() < 2 || arg[0] != '-') {
            positional->push_back(arg);
            continue;
        }
        // The value that follows an option as the next argument.
        auto nextValue = [&](const std::string& name, std::string* value) {
            // The next argument is taken whatever it looks like, so "--title --quiet" sets the
            // title to "--quiet".
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            *value = argv[++i];
            return true;
        };
        if (arg[1] == '-') {
            // The split is at the first '='. "--tag=WM/Genre=Jazz" gives the name "--tag" and the
            // value "WM/Genre=Jazz", which AddNamedTag then splits again. Without '=' the
            // substring is the whole argument.
            const size_t equals = arg.find('=');
            OptionUse use{arg.substr(0, equals), "", options, error};
            const OptionRow* row = FindLong(use.name.substr(2));
            if (!row) {
                *error = "unknown option " + Shown(use.name);
                return false;
            }
            if (!row->value && equals != std::string::npos) {
                *error = "option " + use.name + " takes no value";
                return false;
            }
            // An attached value counts even when it is empty: "--title=" passes empty text, which
            // removes a copied title, and leaves the next argument alone.
            if (row->value && equals != std::string::npos) {
                use.value = arg.substr(equals + 1);
            } else if (row->value && !nextValue(use.name, &use.value)) {
                return false;
            }
            // Options take effect as they are met, so a later --bitrate replaces an earlier one
            // while tags add up. After a failure the earlier options remain set, and the caller
            // should not use the half-filled result.
            if (!row->apply(*row, use)) {
                return false;
            }
            continue;
        }
        // A bundle of short options; the first that takes a value takes the rest of the bundle, or the next
        // argument when nothing is left.
        for (size_t j = 1; j < arg.size(); ++j) {
            OptionUse use{std::string("-") + arg[j], "", options, error};
            const OptionRow* row = FindShort(arg[j]);
            if (!row) {
                *error = "unknown option " + Shown(use.name);
                return false;
            }
            const bool takesRest = row->value != nullptr;
            // No '=' is stripped here, unlike with long options: "-j=4" hands over "=4", which
            // ParseNumber refuses.
            if (takesRest && j + 1 < arg.size()) {
                use.value = arg.substr(j + 1);
            } else if (takesRest && !nextValue(use.name, &use.value)) {
                return false;
            }
            if (!row->apply(*row, use)) {
                return false;
            }
            // The rest of the bundle was this option's value; going on would read its characters
            // as further options.
            if (takesRest) {
                break;
            }
        }
    }
    return true;
}

// Batch mode: every positional argument is an input, and a file read once cannot be one of many.
bool CheckBatchInputs(const std::vector<std::string>& positional, Options* options, std::string* error) {
    if (positional.empty()) {
        *error = "-o DIR needs at least one input file";
        return false;
    }
    for (const std::string& input : positional) {
        if (input.empty()) {
            *error = "an input name is empty";
            return false;
        }
        if (input == "-") {
            *error = "standard input cannot be one of several inputs; give it without -o";
            return false;
        }
    }
    // Filled after every name has passed, so one bad name refuses the whole run. Batch mode leaves
    // `input` and `output` empty.
    options->inputs = positional;
    return true;
}

bool IsWmaName(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        // tolower is undefined for negative values other than EOF, and char may be signed, hence
        // the cast for bytes above 0x7F.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".wma";
}

// One input without an output: the output is the input's name with ".wma" for its extension, beside it.
bool OutputBesideInput(const std::string& input, std::string* output, std::string* error) {
    if (input == "-") {
        *error = "standard input needs an OUTPUT (- for standard output)";
        return false;
    }
    // Only the last extension is replaced: "dir/song.flac" becomes "dir/song.wma" and "take.1"
    // becomes "take.wma", while "song" gains the extension. A directory such as "music/" has to be
    // refused first, as it would turn into "music/.wma".
    const std::filesystem::path path(input);
    if (path.filename().empty() || path.filename() == "." || path.filename() == "..") {
        *error = input + " names no file; give an input file";
        return false;
    }
    // The extension's case is not trusted to tell the files apart: on Windows it does not.
    if (IsWmaName(path)) {
        *error = "the output beside " + input + " would be " + input + " itself; name an OUTPUT";
        return false;
    }
    *output = std::filesystem::path(path).replace_extension(".wma").string();
    return true;
}

// What must hold between the options, and what the positional arguments are.
bool CheckChoices(const std::vector<std::string>& positional, Options* options, std::string* error) {
    const EncodingChoices& encoding = options->encoding;
    if (options->overwrite && options->noOverwrite) {
        *error = "-y (--overwrite) and -n (--no-overwrite) contradict each other";
        return false;
    }
    if (options->quiet && options->verbose) {
        *error = "-q (--quiet) and -v (--verbose) contradict each other";
        return false;
    }
    // Listing leaves before the encoding checks, so combinations refused below, such as --quality
    // with --bitrate, do not stop it.
    if (options->listFormats) {
        if (positional.size() > 1) {
            *error = "--list-formats takes at most one input file";
            return false;
        }
        options->input = positional.empty() ? std::string() : positional[0];
        return true;
    }
    // Both are tested for presence, not value, so --quality 0 counts as given.
    if (encoding.quality && encoding.bitRate) {
        *error = "--quality asks for a variable bit rate and --bitrate for a constant one; give one of them";
        return false;
    }
    // Tests the resulting settings rather than which options were typed, so "--codec wma" and
    // "--buffer-window 3000" are accepted alongside --own-conversion.
    if (encoding.ownConversion && (encoding.codec != Codec::Wma || encoding.bufferWindow != 0)) {
        *error = "--own-conversion uses the WMA codec and the default buffer window (3000 ms); drop --codec "
                 "and --buffer-window";
        return false;
    }
    if (encoding.ownConversion && encoding.channels && *encoding.channels > 2) {
        *error = "--own-conversion converts to at most 2 channels";
        return false;
    }
    if (encoding.passes == 2 && !encoding.quality) {
        *error = "--passes 2 needs --quality: a constant bit rate is always encoded in one pass";
        return false;
    }
    // An empty value for -o was already refused while parsing, so a non-empty directory is a sure
    // sign of batch mode. It must be handled before the --jobs and argument-count checks, which
    // apply to a single input.
    if (!options->outputDirectory.empty()) {
        return CheckBatchInputs(positional, options, error);
    }
    // An explicit "-j 1" equals the default and passes.
    if (options->jobs != 1) {
        *error = "--jobs encodes several inputs at once; give them with -o DIR";
        return false;
    }
    if (positional.empty()) {
        *error = "an input file is needed";
        return false;
    }
    if (positional.size() > 2) {
        *error = "too many arguments: give one input and one output file, or -o DIR before several inputs";
        return false;
    }
    // The size is tested before the second element is read, since with one argument there is no
    // positional[1].
    if (positional[0].empty() || (positional.size() == 2 && positional[1].empty())) {
        *error = positional[0].empty() ? "the input name is empty" : "the output name is empty";
        return false;
    }
    options->input = positional[0];
    if (positional.size() == 2) {
        options->output = positional[1];
        return true;
    }
    return OutputBesideInput(options->input, &options->output, error);
}

} // namespace

std::string UsageText() {
    std::string text =
        "usage: scrivane-encode [options] INPUT [OUTPUT]\n"
        "       scrivane-encode [options] -o DIR INPUT...\n"
        "       scrivane-encode --list-formats [--codec C] [--rate HZ] [--channels N] [INPUT]\n"
        "Encodes an audio file (INPUT, or - for standard input) into a Windows Media Audio file\n"
        "(OUTPUT, or - for standard output; without it INPUT's name with .wma, beside it), or\n"
        "each INPUT into DIR/<input name>.wma.\n"
        "\n";
    const size_t column = 28;
    for (const OptionRow& row : kOptions) {
        std::string names = "  ";
        if (row.shortName) {
            names += std::string("-") + row.shortName + ", ";
        }
        names += std::string("--") + row.longName;
        if (row.value) {
            names += std::string(" ") + row.value;
        }
        text += names;
        // At least two blanks must separate names and help. The codec entry is 26 characters wide
        // and just fits the 28; anything wider moves its help to the next line, which also keeps
        // the subtraction below from wrapping around.
        if (names.size() + 2 > column) {
            text += "\n" + std::string(column, ' ');
        } else {
            text += std::string(column - names.size(), ' ');
        }
        // Each pass copies one line and indents the next if a '\n' follows. The help text must not
        // be empty, or the entry would end without a line break.
        for (const char* line = row.help; *line;) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end ? size_t(end - line) : std::strlen(line);
            text.append(line, length);
            text += "\n";
            line += length;
            if (*line == '\n') {
                ++line;
                text += std::string(column, ' ');
            }
        }
    }
    return text;
}

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    std::vector<std::string> positional;
    if (!WalkArguments(argc, argv, options, &positional, error)) {
        return false;
    }
    // The whole command line has been walked by now, so an unknown option fails even beside
    // --help. The relations between options go unchecked and `input` stays empty, so callers must
    // look at these two flags first.
    if (options->help || options->version) {
        return true;
    }
    return CheckChoices(positional, options, error);
}

} // namespace scrivane_encode
