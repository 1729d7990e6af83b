// GSM 06.10 full-rate speech coding in the 65-byte block layout of wave format tag 0x31: one block is
// two 160-sample frames (32 + 33 bytes, the second carrying the first's last half byte), 320 samples
// of 8000 Hz 16-bit mono, 40 ms. A codec keeps the coder's state between calls, so one direction of a
// stream keeps one codec for as long as it runs.
#pragma once

#include <QByteArray>

#include <memory>

namespace pelorin {

class GsmCodec {
public:
    static constexpr int kBlockBytes = 65;
    static constexpr int kBlockSamples = 320;
    static constexpr int kPcmBlockBytes = kBlockSamples * 2;

    GsmCodec();
    ~GsmCodec();
    GsmCodec(const GsmCodec &) = delete;
    GsmCodec &operator=(const GsmCodec &) = delete;

    // False when the coder could not be made (nothing else works then).
    bool isValid() const { return m_handle != nullptr; }
    // 16-bit little-endian PCM, whole blocks of 640 bytes, to whole 65-byte blocks; a part block at
    // the end is left out. Empty when the codec is not valid.
    QByteArray encode(const QByteArray &pcm);
    // Whole 65-byte blocks to 16-bit PCM (640 bytes each); a part block at the end is left out. A block
    // the decoder refuses gives silence in its place, so the output always has its length.
    //
    // A frame that carries no sound (no long-term prediction and the least excitation in each of
    // its sub-frames: what the coder makes of digital silence) decodes as silence, faded to it
    // from the sound before, and the sound after such frames fades in. The decoder's own output
    // there is its filter ringing on the excitation code's rounding: after a tone that ends in
    // silence the coder's analysis of the tone's last trace gives a filter with a gain near its
    // pole, and that rounding comes out as an offset of up to a tenth of full scale, held for
    // some 150 ms and ending in a step.
    QByteArray decode(const QByteArray &gsm);
    // Back to the state of a new codec.
    void reset();

private:
    void *m_handle = nullptr;  // gsm
    // The last sample decoded, and whether the last frame carried no sound (see decode()).
    qint16 m_last = 0;
    bool m_lastSilent = false;
};

}  // namespace pelorin
