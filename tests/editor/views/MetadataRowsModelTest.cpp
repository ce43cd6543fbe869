// The Info panel's list: reads keyed by URL and save count on a worker, the
// loading state, dropped earlier reads and a file without a record.
#include "editor/views/MetadataRowsModel.hpp"
#include "support/QmlTestSupport.hpp"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

using namespace zarid;
using namespace zarid::test;

namespace {

// Records named by the file: "none.jpg" yields no record, "slow.jpg" waits
// until released; every other file gives a model named after it.
struct FakeReader {
    std::atomic<int> calls{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    MetadataRowsModel::Reader reader() {
        return [this](const std::filesystem::path& file) -> std::optional<ImageMetadata> {
            ++calls;
            const std::string name = file.filename().string();
            if (name == "slow.jpg") released.wait();
            if (name == "none.jpg") return std::nullopt;
            ImageMetadata m;
            m.cameraModel = name;
            return m;
        };
    }
};

QUrl file(const char* name) { return QUrl::fromLocalFile(QStringLiteral("/photos/") + QString::fromLatin1(name)); }

std::string shownModel(const MetadataRowsModel& model) {
    const auto& s = model.sections();
    return s.size() > 1 && !s.front().rows.empty() ? s.front().rows.front().value : "";
}

bool settled(const MetadataRowsModel& model) {
    return QmlHarness::waitFor([&] { return !model.loading(); });
}

} // namespace

TEST(MetadataRowsModel, ReadsOnAWorkerAndKeepsTheSectionsWhileTheNextPhotoIsRead) {
    ensureGuiApplication();
    FakeReader fake;
    MetadataRowsModel model;
    model.setReader(fake.reader());
    EXPECT_FALSE(model.loading());

    model.setUrl(file("a.jpg"));
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.fileName(), QStringLiteral("a.jpg"));
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(shownModel(model), "a.jpg");
    EXPECT_EQ(model.data(model.index(0), MetadataRowsModel::TitleRole).toString(), QStringLiteral("Camera & Lens"));
    const QVariantList rows = model.data(model.index(0), MetadataRowsModel::RowsRole).toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Model"));

    // Same panel, next photo: the name at once, no indicator, the old
    // sections until the new read has come back.
    model.setUrl(file("slow.jpg"));
    EXPECT_EQ(model.fileName(), QStringLiteral("slow.jpg"));
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(shownModel(model), "a.jpg");
    fake.release.set_value();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shownModel(model) == "slow.jpg"; }));
}

TEST(MetadataRowsModel, AReadForAnEarlierPhotoIsDropped) {
    ensureGuiApplication();
    FakeReader fake;
    MetadataRowsModel model;
    model.setReader(fake.reader());
    model.setUrl(file("slow.jpg"));
    model.setUrl(file("b.jpg"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return shownModel(model) == "b.jpg"; }));
    fake.release.set_value();
    ASSERT_TRUE(QmlHarness::waitFor([&] { return fake.calls == 2; }));
    QmlHarness::waitFor([] { return false; }, 100);
    EXPECT_EQ(shownModel(model), "b.jpg");
}

TEST(MetadataRowsModel, ASaveIsAFreshPanelAndAFileWithoutARecordShowsTheBareImageSection) {
    ensureGuiApplication();
    FakeReader fake;
    MetadataRowsModel model;
    model.setReader(fake.reader());
    model.setUrl(file("a.jpg"));
    ASSERT_TRUE(settled(model));

    model.setSaveCount(1);
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(fake.calls, 2);
    EXPECT_EQ(shownModel(model), "a.jpg");

    model.setUrl(file("none.jpg"));
    ASSERT_TRUE(QmlHarness::waitFor([&] { return model.rowCount() == 1; }));
    EXPECT_FALSE(model.loading());
    EXPECT_EQ(model.sections().front().title, "Image");
    EXPECT_TRUE(model.sections().front().rows.empty());

    // A new identity on a file without a record still ends the indicator.
    model.setSaveCount(2);
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.rowCount(), 1);
}
