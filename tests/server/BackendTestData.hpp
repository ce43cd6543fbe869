#pragma once
// Small pieces of test data shared by the server tests: ids, encoded query
// values, JPEG pictures and the parameters of a Fujifilm recipe save.
#include "support/BackendTestServer.hpp"
#include "Jwt.hpp"
#include "PgConnection.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <string>

namespace zarid::test {

inline std::string newId() { return zarid::jwt::randomUuid(); }

// A transaction of the database superuser, held open by the test: its
// locks make the server's requests wait as long as the test wants.
class HeldLock {
public:
    explicit HeldLock(const std::string& statement) : db_(BackendTestServer::instance().databaseConnection()) {
        EXPECT_TRUE(db_.exec("BEGIN").ok);
        zarid::PgResult held = db_.exec(statement);
        EXPECT_TRUE(held.ok) << held.error.message;
    }
    ~HeldLock() { db_.exec("ROLLBACK"); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    zarid::PgConnection db_;
};

// Upper-case UUIDs name the realtime channels, as the client writes them.
inline std::string upper(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string encode(const std::string& text) {
    return QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(text))).toStdString();
}

inline QByteArray jpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A picture as a JPEG of quality 85, baseline or progressive.
inline QByteArray jpegOf(const QImage& image, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

inline nlohmann::json fujifilmParams(const Session& s, const std::string& id, const std::string& name,
                                     const std::string& visibility, const std::string& film = "Classic Chrome",
                                     int sharpness = 0) {
    return {{"p_id", id}, {"p_name", name}, {"p_camera_brand", "fujifilm"}, {"p_visibility", visibility},
            {"p_user_id", s.userId}, {"p_min_compat_level", 4}, {"p_tags", nlohmann::json::array()},
            {"p_film_simulation", film}, {"p_grain_effect", "Weak"}, {"p_grain_size", "Small"},
            {"p_color_chrome_effect", "Strong"}, {"p_color_chrome_fx_blue", "Weak"}, {"p_white_balance", "Auto"},
            {"p_wb_shift_red", 2}, {"p_wb_shift_blue", -3}, {"p_dynamic_range", "DR200"}, {"p_highlight", 1.5},
            {"p_shadow", -0.5}, {"p_color", 2}, {"p_sharpness", sharpness}, {"p_noise_reduction", -4}, {"p_clarity", 0}};
}

} // namespace zarid::test
