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
#include <vector>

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

// Statements the database superuser runs when the test ends (however it
// ends): a test that writes values far beyond the columns' limits straight
// into the tables gives them back a value within them, so that a later test
// that measures the tables again does not cost every read by them.
class AtTheEnd {
public:
    explicit AtTheEnd(std::vector<std::string> statements) : statements_(std::move(statements)) {}
    ~AtTheEnd() {
        for (const auto& statement : statements_) BackendTestServer::instance().sql(statement);
    }
    AtTheEnd(const AtTheEnd&) = delete;
    AtTheEnd& operator=(const AtTheEnd&) = delete;

private:
    std::vector<std::string> statements_;
};

// The realtime change log's caps for the tests that write many and large
// changes as the database superuser (all counted as changes no account
// made): room for them, whatever earlier tests wrote in the minutes the log
// keeps.
inline void roomInTheChangeLog() {
    ASSERT_EQ(BackendTestServer::instance()
                  .postJson("/__test/realtime/books", {{"change_log_bytes", 4LL << 30}, {"change_log_bytes_per_account", 1LL << 30}})
                  .status,
              204);
}

// Reads of `table` by `role` pass a check that counts its calls and waits
// while the test holds advisory lock `lockKey` (HeldLock of lockStatement()):
// reads of every row, or of the rows whose `column` is `value`.
class CountedReadCheck {
public:
    CountedReadCheck(const std::string& table, const std::string& role, int lockKey, const std::string& column = "id",
                     const std::string& value = {})
        : table_(table), lockKey_(std::to_string(lockKey)) {
        sql("create sequence if not exists public.counted_read_calls");
        std::string when = value.empty() ? "true" : "p_value = '" + value + "'";
        sql("create or replace function public.counted_read_check(p_value text) returns boolean language plpgsql "
            "security definer set search_path = public as $$ begin if " + when + " then perform nextval('public.counted_read_calls'); "
            "perform pg_advisory_xact_lock_shared(" + lockKey_ + "); end if; return true; end $$");
        sql("drop policy if exists counted_read_check on public." + table_);
        sql("create policy counted_read_check on public." + table_ + " as restrictive for select to " + role +
            " using (public.counted_read_check(" + column + "::text))");
    }
    ~CountedReadCheck() {
        sql("drop policy if exists counted_read_check on public." + table_);
        sql("drop function if exists public.counted_read_check(text)");
        sql("drop sequence if exists public.counted_read_calls");
    }
    CountedReadCheck(const CountedReadCheck&) = delete;
    CountedReadCheck& operator=(const CountedReadCheck&) = delete;

    long long calls() {
        return std::stoll(sql("select case when is_called then last_value else 0 end from public.counted_read_calls"));
    }
    std::string lockStatement() const { return "SELECT pg_advisory_xact_lock(" + lockKey_ + ")"; }

private:
    static std::string sql(const std::string& statement) { return BackendTestServer::instance().sql(statement); }
    std::string table_;
    std::string lockKey_;
};

// Runs statements in one transaction as the database superuser, so that
// their changes are committed (and announced) together.
inline void inOneTransaction(const std::vector<std::string>& statements) {
    zarid::PgConnection db(BackendTestServer::instance().databaseConnection());
    ASSERT_TRUE(db.exec("BEGIN").ok);
    for (const auto& statement : statements) {
        auto result = db.exec(statement);
        ASSERT_TRUE(result.ok) << statement << ": " << result.error.message;
    }
    ASSERT_TRUE(db.exec("COMMIT").ok);
}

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
