#include "wizard/jpegimage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back
// to the decoding function with the library's message.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (a few corrupt bytes) leave the picture usable.
void outputMessage(j_common_ptr) {}

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

} // namespace

QImage JpegImage::decode(const QByteArray& bytes, QString* error) {
  if (bytes.isEmpty()) {
    setError(error, QStringLiteral("JPEG 图像为空"));
    return {};
  }
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = errorExit;
  err.pub.output_message = outputMessage;
  // Everything the jump may skip past lives outside this frame's registers.
  QImage* volatile image = new QImage;
  unsigned char* volatile row = nullptr;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete image;
    delete[] row;
    setError(error, QStringLiteral("JPEG 图像无法解码：") + QString::fromLocal8Bit(err.message));
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Grey, YCbCr and CMYK pictures all come out as RGB (CMYK as the library gives it).
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK)
    cinfo.out_color_space = JCS_CMYK;
  else
    cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  *image =
      QImage(int(cinfo.output_width), int(cinfo.output_height), cmyk ? QImage::Format_RGB32 : QImage::Format_RGB888);
  if (image->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    delete image;
    setError(error, QStringLiteral("JPEG 图像太大"));
    return {};
  }
  if (cmyk) row = new unsigned char[size_t(cinfo.output_width) * 4];
  while (cinfo.output_scanline < cinfo.output_height) {
    const int y = int(cinfo.output_scanline);
    JSAMPROW target = cmyk ? row : image->scanLine(y);
    jpeg_read_scanlines(&cinfo, &target, 1);
    if (cmyk) {
      // Adobe writes CMYK inverted: each channel is already 255 - ink.
      auto* out = reinterpret_cast<QRgb*>(image->scanLine(y));
      const unsigned char* in = row;
      for (unsigned x = 0; x < cinfo.output_width; ++x, in += 4)
        out[x] = qRgb(in[0] * in[3] / 255, in[1] * in[3] / 255, in[2] * in[3] / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  delete[] row;
  QImage result = *image;
  delete image;
  return result;
}

QImage JpegImage::load(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    setError(error, QStringLiteral("无法打开图像文件 %1：%2").arg(path, file.errorString()));
    return {};
  }
  QString why;
  QImage image = decode(file.readAll(), &why);
  if (image.isNull()) setError(error, QStringLiteral("%1：%2").arg(path, why));
  return image;
}
