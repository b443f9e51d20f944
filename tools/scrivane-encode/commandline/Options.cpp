// Command-line parsing for scrivane-encode: long options with a value either as the next argument or after
// '=', numbers checked against their ranges, and one sentence for every mistake.
#include "tools/scrivane-encode/commandline/Options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace scrivane_encode {

namespace {

// A whole number in [low, high]; "k" multiplies by 1000 where allowed (bit rates).
bool ParseNumber(const std::string& text, uint32_t low, uint32_t high, bool allowKilo, uint32_t* value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long number = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str()) {
        return false;
    }
    if (allowKilo && (*end == 'k' || *end == 'K')) {
        number *= 1000;
        ++end;
    }
    if (*end != '\0' || number < low || number > high) {
        return false;
    }
    *value = static_cast<uint32_t>(number);
    return true;
}

struct NumberOption {
    const char* name;
    uint32_t low, high;
    bool allowKilo;
    const char* range; // for the error sentence
};

const NumberOption kBitRate = {"--bitrate", 1, 0xFFFFFFFFu, true, "a positive number of bits per second"};
const NumberOption kQuality = {"--quality", 0, 100, false, "a quality from 0 to 100"};
const NumberOption kPasses = {"--passes", 1, 2, false, "1 or 2"};
const NumberOption kBufferWindow = {"--buffer-window", 0, 3600000, false, "milliseconds from 0 to 3600000"};
const NumberOption kChannels = {"--channels", 1, 8, false, "a channel count from 1 to 8"};
const NumberOption kBits = {"--bits", 8, 32, false, "8, 16, 24 or 32 bits"};
const NumberOption kRate = {"--rate", 1, 192000, false, "a sample rate from 1 to 192000 Hz"};
const NumberOption kJobs = {"--jobs", 1, 256, false, "a count of files from 1 to 256"};
const NumberOption kThreads = {"--threads", 1, 256, false, "a thread count from 1 to 256"};

} // namespace

const char* UsageText() {
    return "usage: scrivane-encode [options] INPUT OUTPUT\n"
           "       scrivane-encode [options] -o DIR INPUT...\n"
           "       scrivane-encode --list-formats [--codec C] [--rate HZ] [--channels N] [INPUT]\n"
           "Encodes a PCM WAV file (INPUT, or - for standard input) into a Windows Media Audio file\n"
           "(OUTPUT, or - for standard output), or each INPUT into DIR/<input name>.wma.\n"
           "\n"
           "  --codec wma|pro|lossless  codec (default wma)\n"
           "  --bitrate BPS             constant bit rate, e.g. 128000 or 128k (default: the offered one\n"
           "                            nearest 128k from below for the input's rate and channels)\n"
           "  --quality Q               variable bit rate at quality Q (0-100) instead of a bit rate\n"
           "  --passes 1|2              encoding passes, with --quality (default 1)\n"
           "  --drm                     mark the file for DRM\n"
           "  --buffer-window MS        writer buffer window in milliseconds (default 3000)\n"
           "  --channels N              encoded channel count\n"
           "  --bits N                  encoded bits per sample\n"
           "  --rate HZ                 encoded sample rate\n"
           "  --own-conversion          convert rate, width and channels in the filter (at most 2 "
           "channels);\n"
           "                            uses the short settings record: WMA codec, 3000 ms window\n"
           "  --title, --artist, --album, --album-artist, --year, --genre, --track, --comment,\n"
           "  --composer, --copyright TEXT\n"
           "                            tag the file (an empty TEXT drops a tag copied from the WAV file)\n"
           "  --tag NAME=VALUE          set any other header attribute, e.g. --tag WM/Publisher=Orvell\n"
           "  --picture FILE            a JPEG or PNG front cover\n"
           "  --no-copy-tags            leave out the WAV file's INFO tags (copied by default)\n"
           "  -o, --output-dir DIR      encode every INPUT into DIR/<input name>.wma\n"
           "  -j, --jobs N              with -o: encode N files at once (default 1)\n"
           "  -y, --overwrite           replace an existing OUTPUT (with -o: instead of skipping it)\n"
           "  -n, --no-overwrite        never replace an existing OUTPUT (default: ask on a terminal,\n"
           "                            else keep it; with -o: skip it)\n"
           "  --threads N               encode on N threads (the Linux runtime; default: its setting)\n"
           "  --list-formats            list the formats the Windows Media runtime offers (those for the\n"
           "                            codec, rate, channels and INPUT given), then exit\n"
           "  --quiet                   print nothing but errors\n"
           "  --version                 print the version and exit\n"
           "  --help                    print this text and exit\n";
}

namespace {

// Batch mode: every positional argument is an input, and a file read once cannot be one of many.
bool CheckBatchInputs(const std::vector<std::string>& positional, Options* options, std::string* error) {
    if (positional.empty()) {
        *error = "-o DIR needs at least one input file";
        return false;
    }
    for (const std::string& input : positional) {
        if (input == "-") {
            *error = "standard input cannot be one of several inputs; give it without -o";
            return false;
        }
    }
    options->inputs = positional;
    return true;
}

} // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            for (++i; i < argc; ++i) {
                positional.push_back(argv[i]);
            }
            break;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        auto takeValue = [&](std::string* value) {
            if (inlineValue) {
                *value = *inlineValue;
                return true;
            }
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            *value = argv[++i];
            return true;
        };
        auto takeNumber = [&](const NumberOption& option, uint32_t* target) {
            std::string value;
            if (!takeValue(&value)) {
                return false;
            }
            if (!ParseNumber(value, option.low, option.high, option.allowKilo, target)) {
                *error = "option " + name + " takes " + option.range + ", not '" + value + "'";
                return false;
            }
            return true;
        };
        auto takeOptional = [&](const NumberOption& option, std::optional<uint32_t>* target) {
            uint32_t number = 0;
            if (!takeNumber(option, &number)) {
                return false;
            }
            *target = number;
            return true;
        };
        auto flag = [&](bool* target) {
            if (inlineValue) {
                *error = "option " + name + " takes no value";
                return false;
            }
            *target = true;
            return true;
        };

        bool ok = true;
        if (name == "--codec") {
            std::string value;
            ok = takeValue(&value);
            options->codecGiven = ok;
            if (ok && value == "wma") {
                options->codec = Codec::Wma;
            } else if (ok && value == "pro") {
                options->codec = Codec::Professional;
            } else if (ok && value == "lossless") {
                options->codec = Codec::Lossless;
            } else if (ok) {
                *error = "option --codec takes wma, pro or lossless, not '" + value + "'";
                ok = false;
            }
        } else if (name == "--bitrate") {
            ok = takeOptional(kBitRate, &options->bitRate);
        } else if (name == "--quality") {
            ok = takeOptional(kQuality, &options->quality);
        } else if (name == "--passes") {
            ok = takeNumber(kPasses, &options->passes);
        } else if (name == "--buffer-window") {
            ok = takeNumber(kBufferWindow, &options->bufferWindow);
        } else if (name == "--channels") {
            ok = takeOptional(kChannels, &options->channels);
        } else if (name == "--bits") {
            ok = takeOptional(kBits, &options->bits);
            if (ok && *options->bits % 8 != 0) {
                *error =
                    "option --bits takes 8, 16, 24 or 32 bits, not '" + std::to_string(*options->bits) + "'";
                ok = false;
            }
        } else if (name == "--rate") {
            ok = takeOptional(kRate, &options->rate);
        } else if (const char* attribute = TagOptionAttribute(name)) {
            std::string value;
            ok = takeValue(&value) && AddCommandLineTag(attribute, value, &options->tags, error);
        } else if (name == "--tag") {
            std::string value;
            ok = takeValue(&value) && AddNamedTag(value, &options->tags, error);
        } else if (name == "--picture") {
            ok = takeValue(&options->picture);
        } else if (name == "--no-copy-tags") {
            ok = flag(&options->noCopyTags);
        } else if (name == "--output-dir" || name == "-o") {
            ok = takeValue(&options->outputDirectory);
            if (ok && options->outputDirectory.empty()) {
                *error = "option " + name + " needs a directory";
                ok = false;
            }
        } else if (name == "--jobs" || name == "-j") {
            ok = takeNumber(kJobs, &options->jobs);
        } else if (name == "--drm") {
            ok = flag(&options->drm);
        } else if (name == "--own-conversion") {
            ok = flag(&options->ownConversion);
        } else if (name == "-y" || name == "--overwrite") {
            ok = flag(&options->overwrite);
        } else if (name == "-n" || name == "--no-overwrite") {
            ok = flag(&options->noOverwrite);
        } else if (name == "--threads") {
            ok = takeOptional(kThreads, &options->threads);
        } else if (name == "--list-formats") {
            ok = flag(&options->listFormats);
        } else if (name == "--quiet" || name == "-q") {
            ok = flag(&options->quiet);
        } else if (name == "--version") {
            ok = flag(&options->version);
        } else if (name == "--help" || name == "-h") {
            ok = flag(&options->help);
        } else {
            *error = "unknown option " + name;
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }

    if (options->help || options->version) {
        return true;
    }
    if (options->overwrite && options->noOverwrite) {
        *error = "-y (--overwrite) and -n (--no-overwrite) contradict each other";
        return false;
    }
    if (options->listFormats) {
        if (positional.size() > 1) {
            *error = "--list-formats takes at most one input file";
            return false;
        }
        options->input = positional.empty() ? std::string() : positional[0];
        return true;
    }
    if (options->ownConversion && (options->codec != Codec::Wma || options->bufferWindow != 0)) {
        *error = "--own-conversion uses the WMA codec and the default buffer window; drop --codec and "
                 "--buffer-window";
        return false;
    }
    if (options->ownConversion && options->channels && *options->channels > 2) {
        *error = "--own-conversion converts to at most 2 channels";
        return false;
    }
    if (options->passes == 2 && !options->quality) {
        *error = "--passes 2 needs --quality: a constant bit rate is always encoded in one pass";
        return false;
    }
    if (!options->outputDirectory.empty()) {
        return CheckBatchInputs(positional, options, error);
    }
    if (options->jobs != 1) {
        *error = "--jobs encodes several inputs at once; give them with -o DIR";
        return false;
    }
    if (positional.size() != 2) {
        *error = positional.size() < 2 ? "an input and an output file are needed"
                                       : "too many arguments: give one input and one output file";
        return false;
    }
    options->input = positional[0];
    options->output = positional[1];
    return true;
}

} // namespace scrivane_encode
