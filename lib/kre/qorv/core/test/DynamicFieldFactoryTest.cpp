#include <kre/qorv/core/DynamicFieldFactory.h>

#include <QVBase/QVSingleton.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Record {};
using Factory = qorv::DynamicFieldFactory<Record>;

struct CountedCreator : qorv::DynamicFieldCreator<Record> {
    static inline int deleted = 0;
    ~CountedCreator() override { ++deleted; }
};

// Opens the factory's tables to the test.
struct FactoryProbe : Factory {
    int maxFieldID() const { return _maxFieldID; }
    CreatorMap& creators() { return _creators; }
    NameCreatorMap& named() { return _namedCreators; }

    void file(int id, const std::string* name, const CreatorPtr& c)
    {
        _creators.insert({id, c});
        if (name != nullptr) _namedCreators.insert({*name, c});
        if (id > _maxFieldID) _maxFieldID = id;
    }
};

TEST(DynamicFieldFactory, StartsEmpty)
{
    FactoryProbe f;
    EXPECT_EQ(f.maxFieldID(), 0);
    EXPECT_TRUE(f.creators().empty());
    EXPECT_EQ(f.named().size(), 0u);
    EXPECT_EQ(f.named().bucket_count(), 16u);
}

TEST(DynamicFieldFactory, IsReachedAsSingleton)
{
    Factory& a = QVSingleton<Factory>::instance();
    EXPECT_EQ(&a, &QVSingleton<Factory>::instance());
}

TEST(DynamicFieldFactory, DestructionDropsOneReferencePerEntry)
{
    CountedCreator::deleted = 0;
    Factory::CreatorPtr kept(new CountedCreator, QVExplicitInit());
    {
        std::optional<FactoryProbe> f;
        f.emplace();
        const std::string exchange = "exchange";
        const std::string account = "account";
        f->file(1, &exchange, Factory::CreatorPtr(new CountedCreator, QVExplicitInit()));
        f->file(2, nullptr, Factory::CreatorPtr(new CountedCreator, QVExplicitInit()));
        f->file(3, &account, kept);
        EXPECT_EQ(f->maxFieldID(), 3);
        EXPECT_EQ(f->creators().at(1).references(), 2);
        EXPECT_EQ(kept.references(), 3);
        EXPECT_EQ(CountedCreator::deleted, 0);
        f.reset();
        EXPECT_EQ(CountedCreator::deleted, 2);
    }
    EXPECT_EQ(kept.references(), 1);
    kept.reset();
    EXPECT_EQ(CountedCreator::deleted, 3);
}

}
