#ifndef NET_CODEC_H
#define NET_CODEC_H

#include "net/bytebuffer.h"
#include "net/wire.h"

// What the codec needs from its framing object. The operations carry the framing's own
// names and arguments, so the framing can implement them directly.
class VWireSink
{
public:
    virtual ~VWireSink() = default;

    // Hands a finished frame to the connection (0 when handed over).
    virtual int SendRaw(const unsigned char* data, int length, bool wait) = 0;
    // One complete payload.
    virtual void OnMessage(const unsigned char* data, int length) = 0;
    // A stuffed frame failed its checksum.
    virtual void OnChecksumError() = 0;
    // One text line; text[length] is 0.
    virtual void OnTextLine(const char* text, int length) = 0;
    // True when each chunk the connection delivers is exactly one frame.
    virtual bool IsMessageMode() = 0;
    // The text reader switches the framing to FramingStuffed when a chunk starts with a
    // frame's start byte; the framing's SetMode empties the receive buffer (ClearReceive).
    virtual void SetMode(int mode) = 0;

    // Delivery of units cut by the Length24, Length16 and BER readers and of text lines.
    // A framing that hands units elsewhere overrides these; stuffed payloads always go
    // to OnMessage.
    virtual void DeliverFrame(const unsigned char* data, int length) { OnMessage(data, length); }
    virtual void DeliverTextLine(const char* text, int length) { OnTextLine(text, length); }
};

// The frame writer and the readers of every framing mode. Its only state is the receive
// buffer and the unfinished text line; everything else comes through the sink. It takes
// no lock: the framing holds its receive lock around the readers that need it, and runs
// one reader at a time.
class VWireCodec
{
public:
    explicit VWireCodec(VWireSink& sink) : m_sink(sink) {}
    VWireCodec(const VWireCodec&) = delete;
    VWireCodec& operator=(const VWireCodec&) = delete;

    // Encodes the message in mode (FramingStuffed or FramingLength24; the framing resolves
    // "current mode" itself) and hands the frame to SendRaw. The result of SendRaw, or -1
    // when the mode cannot send, a Length24 frame would be too long, or memory runs out.
    int WriteFrame(const MessageHeader& header, const VNetCallParams& params, bool wait, int mode);

    // Runs the reader of mode on one received chunk. FramingRawText, an undecided
    // FramingAuto and unknown modes drop the chunk.
    void Receive(int mode, const unsigned char* data, int length);

    void ReceiveStuffed(const unsigned char* data, int length);
    void ReceiveLength24(const unsigned char* data, int length);
    void ReceiveText(const unsigned char* data, int length);
    void ReceiveBer(const unsigned char* data, int length);
    void ReceiveLength16(const unsigned char* data, int length);

    // Un-escapes one stuffed frame body in place, checks it and calls OnMessage or
    // OnChecksumError; a malformed body is dropped without notice.
    void UnstuffFrame(unsigned char* body, int length);

    // SetMode empties one of the two buffers, a new connection both. An empty receive
    // buffer puts a length stream back in step.
    void ClearReceive()
    {
        m_strReceive.Clear();
        m_bOutOfStep = false;
        ++m_nReceiveCleared;
    }
    void ClearTextLine() { m_strTextLine.Clear(); }
    void Reset();

    // Bytes waiting in the receive buffer.
    size_t ReceiveBuffered() const { return m_strReceive.Size(); }

private:
    enum FrameSearch
    {
        NoStart,
        NoEnd,
        Found
    };

    // The first stuffed frame in data[0, size): its start and end byte. Bytes before
    // endSearchFrom are known to hold no end byte after the start byte.
    static FrameSearch FindFrame(const unsigned char* data, size_t size, size_t endSearchFrom,
                                 size_t& startAt, size_t& endAt);
    // Reads the frames that lie whole in data, with an empty receive buffer; returns the
    // bytes used up: through the last end byte, or all when no start byte follows or a
    // handler emptied the receive buffer (which stands for the chunk).
    size_t ReadWholeFrames(const unsigned char* data, size_t size);
    // The stream form of the Length24 and Length16 readers. A frame starts with zeros 0
    // bytes and its total length, big-endian, to byte 4; the total counts these 4 bytes.
    // The unit handed on starts at unitStart: 4 behind the prefix, 0 the whole frame.
    void ReadLengthFrames(const unsigned char* data, int length, size_t zeros, size_t unitStart);
    // frame: the un-escaped payload and its checksum byte (length at least 1).
    void CheckAndDeliver(const unsigned char* frame, size_t length);
    // Drops what a reader left waiting once it passes kMaxReceiveBuffer.
    static void Bound(VByteBuffer& buffer);

    VWireSink& m_sink;
    VByteBuffer m_strReceive;
    VByteBuffer m_strTextLine;
    // Counts ClearReceive calls, so that a reader working on a chunk it has not buffered
    // sees a handler empty the buffer.
    unsigned m_nReceiveCleared = 0;
    // A Length24 or Length16 stream met a bad prefix: it delivers nothing until
    // ClearReceive, also after the buffer bound dropped the bytes that showed it.
    bool m_bOutOfStep = false;
};

#endif
