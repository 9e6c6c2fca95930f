// Draws the window artwork and writes it as PNG files:
//   sornave_artwork_generator --out <folder> --font-regular <ttf> --font-bold <ttf> [--check <folder>]

#include "Artwork.h"
#include "CheckSheets.h"

#include <iostream>

namespace
{
// Takes the argument right after the first occurrence of name. A missing option and one that ends
// the command line both give an empty string, which main treats as not given.
juce::String optionValue (const juce::StringArray& args, const juce::String& name)
{
    const auto i = args.indexOf (name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile(); // FileOutputStream would append to an existing file
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // The stream is tested first, so nothing is encoded into a file that did not open.
    const auto ok = out.openedOk() && png.writeImageToStream (image, out);
    std::cout << (ok ? "wrote " : "FAILED ") << file.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive the typefaces and images below, so it is declared first.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto out = optionValue (args, "--out");
    const auto regular = optionValue (args, "--font-regular");
    const auto bold = optionValue (args, "--font-bold");
    // Exit code 2 means wrong usage; 1 means that fonts could not be loaded or a picture could not
    // be written.
    if (out.isEmpty() || regular.isEmpty() || bold.isEmpty())
    {
        std::cerr << "usage: sornave_artwork_generator --out <folder> --font-regular <ttf> --font-bold <ttf> [--check "
                     "<folder>]\n";
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // getChildFile resolves a relative path against the working directory and keeps an absolute
    // one as it is.
    const auto faces = artwork::Typefaces::load (cwd.getChildFile (regular), cwd.getChildFile (bold));
    if (! faces.isValid())
    {
        std::cerr << "cannot load the fonts " << regular << " and " << bold << "\n";
        return 1;
    }

    const artwork::DrawnPictures pictures { artwork::drawBackground (faces), artwork::drawGlowMask (faces),
                                            artwork::drawOpaquePill(), artwork::drawTranslucentPill(),
                                            artwork::drawBracket() };

    const auto folder = cwd.getChildFile (out);
    folder.createDirectory();
    // clang-format off
    bool ok = writePng (pictures.background,      folder.getChildFile ("SORNAVE v2_BG.png"));
    // writePng stands before && ok, so a picture is still written after an earlier one failed,
    // while a single failure keeps ok false.
    ok = writePng (pictures.glowMask,             folder.getChildFile ("SORNAVE_glow_mask.png")) && ok;
    ok = writePng (pictures.bracket,              folder.getChildFile ("main_bracket.png")) && ok;
    ok = writePng (pictures.translucentPill,      folder.getChildFile ("push_slider_handle.png")) && ok;
    ok = writePng (pictures.opaquePill,           folder.getChildFile ("L_learning_handle.png")) && ok;
    // clang-format on

    const auto check = optionValue (args, "--check");
    // The sheets are optional and leave ok alone: the exit code tells only about the five pictures
    // above.
    if (check.isNotEmpty())
        artwork::writeCheckSheets (pictures, cwd.getChildFile (check));

    return ok ? 0 : 1;
}
