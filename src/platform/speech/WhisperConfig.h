#pragma once

namespace quorvel {

// The dimensions and special tokens of a Whisper model, read from the
// converted model file's header.
struct WhisperConfig
{
    int melBins = 80;
    int fftSize = 400;
    int hopLength = 160;
    int sampleRate = 16000;
    int audioContext = 1500; // encoder positions (30 s)
    int textContext = 448;   // decoder positions
    int modelWidth = 384;
    int heads = 6;
    int encoderLayers = 4;
    int decoderLayers = 4;
    int vocabularySize = 51864;

    int endOfText = 50256;
    int startOfTranscript = 50257;
    int startOfPrevious = 50360;
    int noSpeech = 50361;
    int noTimestamps = 50362;
    int timestampBegin = 50363;

    int windowSamples() const { return 2 * audioContext * hopLength; } // 30 s of audio
    int melFrames() const { return 2 * audioContext; }
    int headWidth() const { return modelWidth / heads; }
};

} // namespace quorvel
