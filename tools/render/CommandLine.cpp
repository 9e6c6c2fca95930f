/*
 * Turns the argument list into a ParsedCommandLine and supplies the help and version texts. One
 * loop sorts arguments into options and positional paths, with number options going through
 * helpers that check syntax and range on the spot. Rules that involve several options wait until
 * the loop has ended, so argument order does not matter to them. Whether an output folder was
 * given then decides if the paths are batch inputs or one INPUT and one OUTPUT. Bad input leaves
 * through usageError(), which throws, so a returned render or batch request has passed these
 * checks.
 */
#include "CommandLine.h"
#include "RenderFailure.h"

#include "PluginIdentity.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sornave::render
{
namespace
{
// Does not return, so callers need no else branch after it. It appends the hint about --help
// itself; messages should not carry one.
[[noreturn]] void usageError (const juce::String& message)
{
    throw RenderFailure (ExitCode::usage,
                         (message + "\nTry 'sornave-render --help' for more information.").toStdString());
}

/** Strict number parsing: juce::String::getFloatValue would read "abc" as 0. */
double parseNumber (const juce::String& option, const juce::String& text)
{
    // Trimmed first, so trailing blanks do not count as leftover text in the check below.
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    // strtod sets errno on overflow but does not clear it on success, so an older value would look
    // like a range error.
    errno = 0;
    const auto value = std::strtod (utf8.c_str(), &end);

    // The end pointer must reach the end of the text, which refuses '12x'. Empty text would pass
    // that test with nothing read, hence its own check. strtod accepts 'inf' and 'nan', which
    // isfinite stops; '1e999' is caught by ERANGE.
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        usageError (option + " expects a number, got '" + text + "'");

    return value;
}

// Both limits are inclusive. The check uses the double, before narrowing: -4.99999999 is above a
// maximum of -5 and is refused, although as a float it would round to -5.
float parseLevel (const juce::String& option, const juce::String& text, float minimum, float maximum, const char* unit)
{
    const auto value = parseNumber (option, text);

    if (value < minimum || value > maximum)
        usageError (option + " must be between " + juce::String (minimum, 1) + " and " + juce::String (maximum, 1) + " "
                    + unit + ", got " + text);

    return (float) value;
}

float parseDb (const juce::String& option, const juce::String& text, float minDb, float maxDb)
{
    return parseLevel (option, text, minDb, maxDb, "dB");
}

// Builds on parseNumber, so '4.0' and '1e2' are accepted as 4 and 100 while '4.5' is refused. The
// range test must come before the cast, because converting a double that does not fit an int is
// undefined.
int parseInteger (const juce::String& option, const juce::String& text, int minValue, int maxValue)
{
    const auto value = parseNumber (option, text);

    if (value != std::floor (value) || value < minValue || value > maxValue)
        usageError (option + " must be a whole number from " + juce::String (minValue) + " to "
                    + juce::String (maxValue) + ", got " + text);

    return (int) value;
}

/** Splits "--name=value" and fetches the next argument for "--name value". */
class ArgumentCursor
{
public:
    explicit ArgumentCursor (const juce::StringArray& args)
        : arguments (args)
    {}

    bool atEnd() const { return index >= arguments.size(); }
    juce::String next() { return arguments[index++]; }

    // An inline value wins even when it is empty, so '--plot=' does not swallow the argument after
    // it. Otherwise the next argument is taken as it stands, leading dash or not, which is what
    // makes '--loudness -16' work.
    juce::String valueFor (const juce::String& option, const juce::String& inlineValue, bool hasInline)
    {
        if (hasInline)
            return inlineValue;

        if (atEnd())
            usageError (option + " needs a value");

        return next();
    }

private:
    // A reference, not a copy: the array must outlive the cursor.
    const juce::StringArray& arguments;
    int index = 0;
};
} // namespace

ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    using namespace optionLimits;

    // A repeated option overwrites its earlier value, while positional arguments add up.
    ParsedCommandLine parsed;
    auto& options = parsed.options;
    juce::StringArray positional;
    // Kept as text until the loop has ended, because --plot and --report name files for a single
    // input but folders for a batch, and --out-dir may come after them. The optionals tell 'not
    // given' from 'given but empty'.
    std::optional<juce::String> plotPath, reportPath, outputFolderPath;
    std::optional<int> jobs;
    bool optionsEnded = false;

    ArgumentCursor cursor (arguments);

    while (! cursor.atEnd())
    {
        const auto argument = cursor.next();

        // A lone '-' counts as a path, and after '--' so does everything else, which allows an
        // input named '-take.wav'. A negative number that follows its option does not get here,
        // since valueFor() has already consumed it.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // "--name=value", and "-j4" as make spells it.
        const auto joinedJobs = argument.startsWith ("-j") && argument.length() > 2;
        const auto hasInline = (argument.startsWith ("--") && argument.containsChar ('=')) || joinedJobs;
        // The first '=' splits, so '--plot=a=b.png' gives the name '--plot' and the value
        // 'a=b.png'. '-j4' gives '-j' and '4'.
        const auto name = joinedJobs ? juce::String ("-j")
            : hasInline              ? argument.upToFirstOccurrenceOf ("=", false, false)
                                     : argument;
        const auto inlineValue =
            joinedJobs ? argument.substring (2) : argument.fromFirstOccurrenceOf ("=", false, false);

        // Called by options that stand alone, so '--force=yes' is refused. Help and version return
        // at once: arguments before them have been checked, those after them are not looked at.
        const auto flag = [&] {
            if (hasInline)
                usageError (name + " takes no value");
        };

        // clang-format off
        if (name == "--help" || name == "-h")            { flag(); parsed.action = CommandLineAction::showHelp; return parsed; }
        else if (name == "--version" || name == "-V")    { flag(); parsed.action = CommandLineAction::showVersion; return parsed; }
        else if (name == "--target")  options.targetDb = parseDb (name, cursor.valueFor (name, inlineValue, hasInline), targetMinDb, targetMaxDb);
        else if (name == "--learn")   { flag(); options.learn = true; }
        else if (name == "--zone")    options.zoneWidthDb = parseDb (name, cursor.valueFor (name, inlineValue, hasInline), zoneMinDb, zoneMaxDb);
        else if (name == "--push")    options.pushDb = parseDb (name, cursor.valueFor (name, inlineValue, hasInline), pushMinDb, pushMaxDb);
        else if (name == "--loudness")
            options.loudnessLufs = parseLevel (name, cursor.valueFor (name, inlineValue, hasInline), loudnessMinLufs, loudnessMaxLufs, "LUFS");
        else if (name == "--out-dir") outputFolderPath = cursor.valueFor (name, inlineValue, hasInline);
        else if (name == "-j" || name == "--jobs")
            jobs = parseInteger (name, cursor.valueFor (name, inlineValue, hasInline), jobsMin, jobsMax);
        else if (name == "--block")   options.blockSize = parseInteger (name, cursor.valueFor (name, inlineValue, hasInline), blockMin, blockMax);
        else if (name == "--bits")
        {
            const auto text = cursor.valueFor (name, inlineValue, hasInline);
            const auto bits = parseNumber (name, text);
            // Compared as doubles before the cast, so 16.5 is refused instead of being cut down to
            // 16.
            if (bits != 16.0 && bits != 24.0)
                usageError ("--bits must be 16 or 24, got " + text);
            options.bitDepth = (int) bits;
        }
        else if (name == "--plot")    plotPath = cursor.valueFor (name, inlineValue, hasInline);
        else if (name == "--report")  reportPath = cursor.valueFor (name, inlineValue, hasInline);
        else if (name == "--force" || name == "-f") { flag(); options.force = true; }
        else if (name == "--quiet" || name == "-q") { flag(); options.quiet = true; }
        else
            usageError ("unknown option '" + name + "'");
        // clang-format on
    }

    if (options.targetDb.has_value() && options.learn)
        usageError ("--target and --learn exclude each other");

    // Having a value is what counts, so a --push that merely repeats the default is refused as
    // well.
    if (options.loudnessLufs.has_value() && options.pushDb.has_value())
        usageError ("--loudness and --push exclude each other: --loudness sets Push itself");

    // getChildFile returns an absolute path unchanged.
    const auto resolve = [&workingDirectory] (const juce::String& path) {
        return workingDirectory.getChildFile (path);
    };

    // An option that was not given yields juce::File(), the mark for 'not asked for'. A given but
    // empty path is refused, since resolving it would name the working directory itself.
    const auto resolveOptional = [&resolve] (const std::optional<juce::String>& path, const char* option,
                                             const char* what) {
        if (! path.has_value())
            return juce::File();
        if (path->isEmpty())
            usageError (juce::String (option) + " needs a " + what);
        return resolve (*path);
    };

    if (outputFolderPath.has_value())
    {
        parsed.action = CommandLineAction::renderBatch;
        auto& batch = parsed.batch;
        // Paths are only resolved here. Whether the folders exist is checked by BatchRender::run()
        // before it renders.
        batch.outputFolder = resolveOptional (outputFolderPath, "--out-dir", "folder");
        batch.plotFolder = resolveOptional (plotPath, "--plot", "folder");
        batch.reportFolder = resolveOptional (reportPath, "--report", "folder");
        // 0 leaves the number to BatchRender, which takes one job per core. A user cannot enter 0,
        // because jobsMin is 1.
        batch.jobs = jobs.value_or (0);

        if (positional.isEmpty())
            usageError ("--out-dir needs at least one input FILE");

        for (const auto& path : positional)
        {
            if (path.isEmpty())
                usageError ("an input FILE must not be empty");
            batch.inputs.push_back (resolve (path));
        }

        // options.input and options.output stay empty here; BatchRender::optionsFor() sets them
        // for each file.
        return parsed;
    }

    if (jobs.has_value())
        usageError ("-j renders several files at once: it needs --out-dir");

    // With three or more paths the message names the third, as the first two already fill INPUT
    // and OUTPUT.
    if (positional.size() != 2)
        usageError (positional.size() < 2 ? "INPUT and OUTPUT are required"
                                          : "too many arguments: '" + positional[2] + "'");

    if (positional[0].isEmpty() || positional[1].isEmpty())
        usageError ("INPUT and OUTPUT must not be empty");

    options.input = resolve (positional[0]);
    options.output = resolve (positional[1]);
    options.plotFile = resolveOptional (plotPath, "--plot", "file name");
    options.reportFile = resolveOptional (reportPath, "--report", "file name");

    return parsed;
}

// The ranges come from optionLimits and follow any change there. The defaults for --block and
// --bits, the learning figures and the 0.5 LU tolerance are plain text and must be edited by hand.
// The leading juce::String() is needed because two string literals cannot be joined with +.
juce::String helpText()
{
    using namespace optionLimits;

    // clang-format off
    return juce::String()
        + "Usage: sornave-render INPUT OUTPUT [options]\n"
        + "       sornave-render [options] --out-dir DIR FILE...\n"
        + "\n"
        + "Levels a vocal or dialogue recording with the " + identity::productName + " processor, offline, the way\n"
        + "a host plays a file through the plug-in. The output has the input's format, sample rate,\n"
        + "channel count and length, aligned to the sample (the lookahead is compensated).\n"
        + "Reads and writes WAV, AIFF and FLAC, mono or stereo. Every run measures the loudness of\n"
        + "input and output (EBU R 128: integrated loudness, loudness range, true peak).\n"
        + "\n"
        + "Target (pick at most one; without either, a fresh instance learns its target from the\n"
        + "first ten seconds of audible input, starting at -31 dBFS):\n"
        + "  --target DB     fixed target level, " + juce::String (targetMinDb, 0) + " to " + juce::String (targetMaxDb, 0)
        + " dBFS, set as a restored session sets it\n"
        + "                  (no automatic learning)\n"
        + "  --learn         start learning explicitly\n"
        + "\n"
        + "Parameters:\n"
        + "  --zone DB       zone width, " + juce::String (zoneMinDb, 0) + " to " + juce::String (zoneMaxDb, 0) + " dB (default " + juce::String (zoneWidthParameter.defaultValue, 0) + ")\n"
        + "  --push DB       push gain, " + juce::String (pushMinDb, 0) + " to " + juce::String (pushMaxDb, 0) + " dB (default " + juce::String (pushParameter.defaultValue, 0) + ")\n"
        + "  --loudness LUFS  output loudness to reach, " + juce::String (loudnessMinLufs, 0) + " to " + juce::String (loudnessMaxLufs, 0)
        + " LUFS: renders once, measures,\n"
        + "                   moves Push by the difference (within its range) and renders again; the\n"
        + "                   limiter still holds the ceiling. Says so when the result misses by more\n"
        + "                   than 0.5 LU. Not together with --push.\n"
        + "\n"
        + "Rendering:\n"
        + "  --block N       block length in samples, " + juce::String (blockMin) + " to " + juce::String (blockMax) + " (default 512)\n"
        + "  --bits N        output bit depth, 16 or 24 (default 24)\n"
        + "  --plot FILE     write a PNG of input level, output level, ride gain, target and zone\n"
        + "  --report FILE   write a JSON summary of the run\n"
        + "  -f, --force     overwrite existing output, plot and report files\n"
        + "  -q, --quiet     no progress line and no closing line\n"
        + "  -h, --help      show this help and exit\n"
        + "  -V, --version   show the version and exit\n"
        + "\n"
        + "Batches:\n"
        + "  --out-dir DIR   render every FILE into DIR under its own name; --plot DIR and\n"
        + "                  --report DIR then name folders too (one NAME.png, NAME.json per file)\n"
        + "  -j, --jobs N    files at once, " + juce::String (jobsMin) + " to " + juce::String (jobsMax)
        + " (default: the number of cores)\n"
        + "  A file that cannot be rendered is reported and skipped; the others go on. A summary\n"
        + "  on stdout gives a line per file: status, loudness in and out, range in and out, peak.\n"
        + "\n"
        + "On a terminal, stderr shows a progress line for inputs longer than a few seconds (for a\n"
        + "batch: files done, audio done, speed) and a closing line with the loudness and peak of\n"
        + "input and output. Files are written under temporary names and renamed at the end, so a\n"
        + "failed or interrupted run leaves nothing behind.\n"
        + "\n"
        + "Exit status: 0 done, 1 internal error, 2 bad options, 3 input missing, unreadable or\n"
        + "not mono/stereo, 4 output refused (exists without --force, is the input) or not writable.\n"
        + "A batch exits with the largest status of its files.\n";
    // clang-format on
}

// The program has no version of its own: both places print identity::versionString.
juce::String versionText()
{
    return juce::String ("sornave-render ") + identity::versionString + " (" + identity::productName + " "
        + identity::versionString + ", " + identity::companyName + ")\n";
}
} // namespace sornave::render
