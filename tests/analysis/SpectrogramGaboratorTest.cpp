/*
 * Checks the picture that SpectrogramGaborator computes from mono samples: its size, the note of
 * each row, its colour, its transparency and its repeatability. computeLayer runs a signal through
 * compute() with fixed settings, and the other helpers read the result back as pixel alpha, which
 * is higher where the sound is louder. Columns are time steps and rows run from the highest note
 * at the top to the lowest, so tests turn a row into a MIDI note through getRowNotes(). The drum
 * loop test also saves its pictures in the build folder.
 */
#include "analysis/SpectrogramGaborator.h"

#include "common/DrumLoopWav.h"
#include "common/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
    constexpr juce::uint32 orange = 0xffff8000;

    // Turns a complex phasor by a fixed angle per sample and takes its imaginary part, so the wave
    // starts at 0. The phasor is kept in double because the rounding error of every multiplication
    // carries on into the next sample.
    std::vector<float> sine (double hz, int count, double rate = 48000.0, double amplitude = 0.5)
    {
        std::vector<float> x ((size_t) count);
        const auto step = std::polar (1.0, 2.0 * juce::MathConstants<double>::pi * hz / rate);
        auto phasor = std::complex<double> (amplitude, 0.0);

        for (auto& v : x)
        {
            v = (float) phasor.imag();
            phasor *= step;
        }

        return x;
    }

    std::shared_ptr<SpectrogramGaborator> computeLayer (const std::vector<float>& signal, juce::uint32 colour = orange)
    {
        auto layer = std::make_shared<SpectrogramGaborator> ("t|clip.wav:spec", colour);
        // The rate is fixed at 48 kHz, so signals must be generated for that rate. EXPECT is used
        // because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE (layer->compute (signal.data(), (int) signal.size(), 48000.0, 108, 512, 440.0, 0.0f, colour));
        return layer;
    }

    int alphaAt (const SpectrogramBase& layer, int column, int row)
    {
        return layer.getImage()->getPixelAt (column, row).getAlpha();
    }

    /** The row with the most alpha in a column. */
    int brightestRow (const SpectrogramBase& layer, int column)
    {
        int best = 0;

        // The strict comparison keeps the topmost row on a tie, so a fully transparent column
        // gives row 0, the highest note.
        for (int r = 1; r < layer.getImage()->getHeight(); ++r)
            if (alphaAt (layer, column, r) > alphaAt (layer, column, best))
                best = r;

        return best;
    }

    /** Mean alpha of the rows whose notes lie in [lowNote, highNote], over a few columns. */
    double meanAlpha (const SpectrogramBase& layer, int firstColumn, int numColumns, int lowNote, int highNote)
    {
        double sum = 0.0;
        int n = 0;

        for (int r = 0; r < (int) layer.getRowNotes().size(); ++r)
        {
            const auto note = layer.getRowNotes()[(size_t) r];

            if (note < lowNote || note > highNote)
                continue;

            // n counts pixels, not rows, so the sum is divided by rows times columns.
            for (int c = firstColumn; c < firstColumn + numColumns; ++c, ++n)
                sum += alphaAt (layer, c, r);
        }

        // If no row lies in the note range the mean is 0 instead of a division by zero.
        return n > 0 ? sum / n : 0.0;
    }
}

//==============================================================================
TEST (SpectrogramGaborator, OneSecondAt48kHzGivesTheDocumentedGeometry)
{
    const auto layer = computeLayer (sine (440.0, 48000));
    const auto image = layer->getImage();

    ASSERT_NE (image, nullptr);
    EXPECT_TRUE (layer->isSpectrogram());
    // 48000 / 512 is 93.75 and the picture holds only the 93 whole steps. columnAt rounds instead,
    // so the time at the end of the clip maps to 94, beyond the last column, 92.
    EXPECT_EQ (image->getWidth(), 93);
    // 88 notes from 21 to 108 with 9 rows each.
    EXPECT_EQ (image->getHeight(), 792);
    EXPECT_EQ (image->getFormat(), juce::Image::ARGB);
    EXPECT_EQ (layer->columnAt (1.0), 94) << "93.75 rounded";
    EXPECT_DOUBLE_EQ (layer->getSecondsPerColumn(), 512.0 / 48000.0);
    EXPECT_EQ (layer->getBinsPerSemitone(), 9);
    EXPECT_EQ (layer->getNumBins(), 96) << "fixed whatever was computed";

    const auto& notes = layer->getRowNotes();
    ASSERT_EQ (notes.size(), 792u);
    EXPECT_EQ (notes.front(), 108);
    EXPECT_EQ (notes.back(), 21);
    // Read from the bottom up the notes must not fall; equal neighbours are fine, since nine rows
    // share each note.
    EXPECT_TRUE (std::is_sorted (notes.rbegin(), notes.rend()));

    // Column 46 is the middle of the picture, away from the start and end of the tone.
    EXPECT_EQ (notes[(size_t) brightestRow (*layer, 46)], 69) << "A 440";
}

TEST (SpectrogramGaborator, BeforeComputeItHasTheConstructionDefaults)
{
    const SpectrogramGaborator layer ("k:spec", orange);

    EXPECT_EQ (layer.getBinsPerSemitone(), 1);
    EXPECT_EQ (layer.getNumBins(), 96);
    EXPECT_DOUBLE_EQ (layer.getSecondsPerColumn(), 1024.0 / 44100.0);
    // There is no picture until compute() has run, so a caller must check for null before using
    // it.
    EXPECT_EQ (layer.getImage(), nullptr);
    EXPECT_TRUE (layer.getRowNotes().empty());
    EXPECT_EQ (layer.getName(), "k:spec");
    EXPECT_EQ (layer.getColour(), orange);
}

TEST (SpectrogramGaborator, ColumnAtRoundsHalfwayTimesToTheEvenColumnAndNeverBelowZero)
{
    // 64 columns a second, so that every time below is exact in binary.
    SpectrogramGaborator layer ("k:spec", orange);
    const std::vector<float> silence (3276, 0.0f);
    // 512 samples per column at 32768 Hz is exactly 1/64 s.
    layer.compute (silence.data(), (int) silence.size(), 32768.0, 108, 512, 440.0, 0.0f, orange);
    const auto secondsPerColumn = 1.0 / 64.0;

    struct Case { double columns; int expected; };
    // 2.5 going to 2 while 3.5 goes to 4 tells rounding to even from rounding up. The signal fills
    // only about six columns, yet 93.75 gives 94: there is no upper clamp.
    const Case cases[] = { { 0.0, 0 }, { 2.5, 2 }, { 3.5, 4 }, { 3.25, 3 }, { 93.75, 94 }, { -0.5, 0 }, { -7.0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.columns);
        EXPECT_EQ (layer.columnAt (c.columns * secondsPerColumn), c.expected);
    }
}

TEST (SpectrogramGaborator, ACopySharesThePictureAndStartsAtSourceZero)
{
    const auto layer = computeLayer (sine (1000.0, 24000));
    // Both ranges are set to non-zero values so that the copy can show which one it keeps: the
    // song range stays, the source range goes back to 0.
    layer->setSongRange (2.0, 2.5);
    layer->setSourceRange (0.1, 0.6);

    const auto copy = layer->copyLayer();

    EXPECT_NE (copy.get(), layer.get());
    EXPECT_EQ (copy->getImage(), layer->getImage()) << "the same picture, not a copy";
    EXPECT_EQ (copy->getName(), layer->getName());
    EXPECT_EQ (copy->getColour(), layer->getColour());
    EXPECT_EQ (copy->getRowNotes(), layer->getRowNotes());
    EXPECT_EQ (copy->getSongRange(), juce::Range<double> (2.0, 2.5));
    EXPECT_EQ (copy->getSourceRange(), juce::Range<double> (0.0, 0.0));
    EXPECT_EQ (copy->getBinsPerSemitone(), 9);
    EXPECT_EQ (copy->columnAt (0.25), layer->columnAt (0.25));
    EXPECT_DOUBLE_EQ (copy->getSecondsPerColumn(), layer->getSecondsPerColumn());
}

TEST (SpectrogramGaborator, PixelsAreTheLayerColourAndAColourChangeDoesNotRecolourAComputedPicture)
{
    const auto layer = computeLayer (sine (1000.0, 24000));
    const auto& image = *layer->getImage();
    juce::Point<int> loudest;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > image.getPixelAt (loudest.x, loudest.y).getAlpha())
                loudest = { x, y };

    const auto before = image.getPixelAt (loudest.x, loudest.y);
    ASSERT_EQ (before.getAlpha(), 255) << "the loudest point is opaque";
    // At full alpha the pixel must equal the layer colour exactly. Fainter pixels could differ by
    // rounding, because JUCE stores ARGB colours multiplied by their alpha.
    EXPECT_EQ (before.getARGB(), orange);
    // 69 + 12 * log2 (1000 / 440) is about 83.2, so the peak belongs to note 83.
    EXPECT_EQ (layer->getRowNotes()[(size_t) loudest.y], 83) << "1 kHz";

    // The colour is written into the pixels by compute(); setting it later changes only what
    // getColour() returns.
    layer->setColour (0xff0000ff);

    EXPECT_EQ (layer->getColour(), 0xff0000ffu);
    EXPECT_EQ (image.getPixelAt (loudest.x, loudest.y).getARGB(), orange);
}

TEST (SpectrogramGaborator, SilenceGivesATransparentPictureAndNoSamplesAnEmptyOne)
{
    // Silence has no loudest point, so nothing may be scaled up to the opaque value that a tone's
    // peak reaches.
    const auto silent = computeLayer (std::vector<float> (48000, 0.0f));
    const auto image = silent->getImage();
    ASSERT_EQ (image->getWidth(), 93);

    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x)
            ASSERT_EQ (image->getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    SpectrogramGaborator empty ("k:spec", orange);
    // A null pointer is accepted with a count of 0. The picture then exists but has no columns, so
    // no pixel may be read, while the row notes are filled as usual.
    EXPECT_TRUE (empty.compute (nullptr, 0, 48000.0, 108, 512, 440.0, 0.0f, orange));
    ASSERT_NE (empty.getImage(), nullptr);
    EXPECT_EQ (empty.getImage()->getWidth(), 0);
    EXPECT_EQ (empty.getRowNotes().size(), 792u);
}

TEST (SpectrogramGaborator, TheDrumLoopPictureShowsTheKickLowAndTheHiHatHighTheSameEveryTime)
{
    // Two bars of the captured-loop fixture: kick on 0 and 1 s, snare on 0.5 and 1.5 s,
    // hi-hat on every eighth.
    zantic::test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (zantic::test::writeDrumLoopWav (file, 4.0));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    std::vector<float> mono ((size_t) audio.getNumSamples());

    // compute() takes a single channel, so left and right are mixed into one.
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = (audio.getSample (0, (int) i) + audio.getSample (1, (int) i)) / 1.05f;

    const auto layer = computeLayer (mono);
    // A second, independent run over the same samples, for the byte comparison at the end.
    const auto again = computeLayer (mono);
    const auto image = layer->getImage();

    // For a person to look at: the picture itself, and over black as the editor shows it.
    const auto folder = juce::File (ZANTIC_BINARY_DIR).getChildFile ("ui-snapshots/spectrogram");
    ASSERT_TRUE (folder.createDirectory());
    juce::Image shown (juce::Image::RGB, image->getWidth(), image->getHeight(), true);
    {
        // The inner scope ends the Graphics object, and with it the drawing, before the image is
        // saved.
        juce::Graphics g (shown);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (*image, 0, 0);
    }

    for (const auto& [name, picture] : { std::pair { "drum_loop_layer.png", *image }, std::pair { "drum_loop_on_black.png", shown } })
    {
        // A FileOutputStream appends to a file that already exists, so the picture of an earlier
        // run has to go first.
        folder.getChildFile (name).deleteFile();
        juce::FileOutputStream out (folder.getChildFile (name));
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
    }

    // Kicks ring low, hi-hats fizz high: at a kick the bottom octaves outshine the top one; at
    // an off-beat hi-hat alone the top octave is brighter than it is between hits.
    const auto kick = layer->columnAt (1.0);
    // 1.25 s is an eighth with neither kick nor snare, at column 117. 1.375 s, column 129, lies
    // halfway to the next hit.
    const auto hatAlone = layer->columnAt (1.25);
    const auto between = layer->columnAt (1.375);

    EXPECT_GT (meanAlpha (*layer, kick, 3, 28, 48), meanAlpha (*layer, kick, 3, 96, 108));
    // The margin of 20 alpha steps out of 255 keeps a slight difference from passing as a hit.
    EXPECT_GT (meanAlpha (*layer, hatAlone, 2, 96, 108), meanAlpha (*layer, between, 2, 96, 108) + 20.0);
    // Comparing the same low band at two times shows that its brightness comes from the kick and
    // is not always there.
    EXPECT_GT (meanAlpha (*layer, kick, 3, 28, 48), meanAlpha (*layer, hatAlone, 3, 28, 48));

    const juce::Image::BitmapData a (*image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (*again->getImage(), juce::Image::BitmapData::readOnly);
    // The comparison below reads a's stride times a's height from both pictures, so the strides
    // must agree first.
    ASSERT_EQ (a.lineStride, b.lineStride);
    EXPECT_EQ (std::memcmp (a.data, b.data, (size_t) (a.lineStride * a.height)), 0) << "two runs give the same bytes";
}
