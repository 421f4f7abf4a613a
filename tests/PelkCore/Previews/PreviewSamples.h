#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Sample files of each preview class, made by the tests themselves.
namespace PreviewSamples {

// One TIFF directory entry, its value already in big-endian bytes.
struct Field
{
    quint16 tag = 0;
    quint16 type = 0;
    quint32 count = 0;
    QByteArray value;
};

// Field values, big-endian.
Field ascii(quint16 tag, const QByteArray &text);           // NUL added
Field shorts(quint16 tag, const QList<quint16> &values);
Field rationals(quint16 tag, const QList<std::pair<quint32, quint32>> &values);
Field bytes(quint16 tag, quint16 type, const QByteArray &data);

// A big-endian ("MM") TIFF block: the first directory with the given fields, and, when not
// empty, an Exif and a GPS directory that the first one points to.
QByteArray tiffBlock(const QList<Field> &first, const QList<Field> &exif = {}, const QList<Field> &gps = {});

// The camera block the tests look for: TIFF.Make "Pelk Cam", Exif.ExposureTime 1/250,
// Exif.FNumber 28/10, GPS.GPSLatitude 37, 46, 30.12.
QByteArray cameraBlock();

// An image of the given format ("png", "jpeg", "gif", "webp") through QImageWriter.
QByteArray image(const char *format, int width = 32, int height = 24);
// A JPEG with the block in an APP1 "Exif" segment right after its start.
QByteArray jpegWithExif(const QByteArray &tiff);
// A PNG with the block in an eXIf chunk right after its header chunk.
QByteArray pngWithExif(const QByteArray &tiff);
// A PNG chunk with its CRC.
QByteArray pngChunk(const QByteArray &type, const QByteArray &data);

// MPEG transport-stream packets: a sync byte every 188 bytes, headers holding zero bytes.
QByteArray transportStream(int packets);

// Media made by ffmpeg into folder: "clip.mp4" and "clip.mkv" (H.264, 1 s, 320x240) and
// "tone.m4a" (AAC, 1 s). False when ffmpeg is missing or failed.
bool makeMedia(const QString &folder);

} // namespace PreviewSamples
