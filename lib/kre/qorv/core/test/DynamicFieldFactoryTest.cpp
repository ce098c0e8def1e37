#include "SampleStructs.h"

#include <kre/qorv/core/DynamicFieldFactory.h>

#include <QVBase/QVSingleton.h>
#include <ZV/utility/core/EnumBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using namespace qorvtest;
using kre::utility::EnumBase;

struct Record {};
using Factory = qorv::DynamicFieldFactory<Record>;

struct CountedCreator : qorv::DynamicFieldCreator<Record> {
    static inline int deleted = 0;
    ~CountedCreator() override { ++deleted; }
    qorv::DynamicFieldValue* create() const override { return nullptr; }
};

// Opens the factory's tables to the test.
struct FactoryProbe : Factory {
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
    EXPECT_EQ(&a, &Factory::instance());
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

TEST(FieldClassName, FollowsTheNamespaceWordRule)
{
    struct Case {
        const char* word;
        const char* field;
        const char* expected;
    };
    const Case cases[] = {
        {"__no_ns", "type", "type"},
        {"FilterCache", "cacheless", "FilterCache:cacheless"},
        {"Outer__Inner", "x", "Outer:Inner:x"},
        {"A___B", "x", "A:_B:x"},
        {"A____B", "x", "A::B:x"},
        {"", "x", ":x"},
        {"__no_nsX", "x", ":no_nsX:x"},
        {"__no_n", "x", ":no_n:x"},
        {"_", "x", "_:x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qorv::QorvInternal::createFieldClassName(c.word, c.field), c.expected) << c.word;
}

TEST(FieldRegistry, GivesDenseIdsInDeclarationOrder)
{
    using namespace SampleOption;
    using SampleFactory = qorv::DynamicFieldFactory<qorv::DynamicStruct<Sample>>;
    const int type = qorv::DynamicField<qorv::DynamicStruct<Sample>>::enumType();
    struct Case {
        int id;
        const char* className;
    };
    const Case cases[] = {{0, "name"}, {1, "Limits:count"}, {2, "Limits:enabled"}, {3, "Route:Out:hosts"}};
    for (const Case& c : cases) {
        EXPECT_EQ(EnumBase::lookupEnumValue(c.className, type), c.id);
        EXPECT_EQ(EnumBase::lookupString(c.id, type), c.className);
        EXPECT_TRUE(SampleFactory::instance().getCreator(c.id));
    }
    EXPECT_EQ(name.value(), 0);
    EXPECT_EQ(Route__Out::hosts.value(), 3);
    EXPECT_EQ(SampleFactory::instance().maxFieldID(), 3);
    EXPECT_FALSE(SampleFactory::instance().getCreator(4));
    EXPECT_FALSE(SampleFactory::instance().getCreator(-1));
    EXPECT_EQ(EnumBase::lookupEnumValue("count", type), -1);
    EXPECT_EQ(EnumBase::lookupEnumValue("limits:count", type), -1);
    EXPECT_EQ(EnumBase::lookupString(4, type), "*** Invalid ***");
    EXPECT_FALSE((qorv::DynamicField<qorv::DynamicStruct<Sample>>(4, type).isValid()));
}

TEST(FieldRegistry, IdsAgreeAcrossThreeDeclaringUnits)
{
    const std::vector<int> expected = {0, 1, 2, 3};
    EXPECT_EQ(sampleIdsHere(), expected);
    EXPECT_EQ(sampleIdsOfUnitB(), expected);
    EXPECT_EQ(sampleIdsOfUnitC(), expected);
    // Three units registered each field: one creator each, and a fourth
    // registration changes nothing.
    auto& factory = qorv::DynamicFieldFactory<qorv::DynamicStruct<Sample>>::instance();
    const auto creator = factory.getCreator(1);
    EXPECT_TRUE(factory.registerCreator(SampleOption::Limits::count));
    EXPECT_EQ(factory.getCreator(1).get(), creator.get());
    EXPECT_EQ(factory.maxFieldID(), 3);
}

TEST(FieldRegistry, SameClassNameInAnotherStructureIsAnotherField)
{
    const int sampleType = qorv::DynamicField<qorv::DynamicStruct<Sample>>::enumType();
    const int otherType = qorv::DynamicField<qorv::DynamicStruct<Other>>::enumType();
    EXPECT_NE(sampleType, otherType);
    EXPECT_EQ(EnumBase::lookupEnumValue("name", sampleType), 0);
    EXPECT_EQ(EnumBase::lookupEnumValue("name", otherType), 0);
    EXPECT_EQ(qorv::DynamicFieldFactory<qorv::DynamicStruct<Other>>::instance().maxFieldID(), 0);
}

TEST(FieldRegistry, StructureWithoutFieldsHasMaxIdZeroAndNoCreator)
{
    auto& factory = qorv::DynamicFieldFactory<qorv::DynamicStruct<Bare>>::instance();
    EXPECT_EQ(factory.maxFieldID(), 0);
    EXPECT_FALSE(factory.getCreator(0));
}

// Two traits classes with one class name, registered at run time so that
// the collision ends a death-test child and not the test program.
class Clash : public qorv::DynamicStruct<Clash> {};
using ClashField = qorv::DynamicField<qorv::DynamicStruct<Clash>>;

namespace First::A {
struct Clash_xTraits {
    using type = int;
    using struct_type = Clash;
    enum { serializable = 0, storage = 1 };
    static const std::string& className()
    {
        static const std::string text = qorv::QorvInternal::createFieldClassName("A", "x");
        return text;
    }
};
}
namespace Second::A {
struct Clash_xTraits {
    using type = std::string;
    using struct_type = Clash;
    enum { serializable = 0, storage = 1 };
    static const std::string& className()
    {
        static const std::string text = qorv::QorvInternal::createFieldClassName("A", "x");
        return text;
    }
};
}

TEST(FieldRegistryDeathTest, NameCollisionEndsTheProcessWithTheCollisionLine)
{
    const kre::utility::TypedEnum<First::A::Clash_xTraits, ClashField> first;
    const kre::utility::TypedEnum<Second::A::Clash_xTraits, ClashField> second;
    auto& factory = qorv::DynamicFieldFactory<qorv::DynamicStruct<Clash>>::instance();
    ASSERT_NE(first.value(), second.value());
    EXPECT_TRUE(factory.registerCreator(first));
    EXPECT_EXIT(factory.registerCreator(second), testing::ExitedWithCode(1),
                "^Error: DYNAMIC_STRUCT_FIELD COLLISION: FieldName='A:x' Collison: [^ ]*First[^ ]* - "
                "[^ ]*Second[^ ]*: Exiting! \\(.*DynamicFieldFactory\\.h:[0-9]+\\)\n$");
    // The first registration stands; the second never happened here.
    EXPECT_TRUE(factory.getCreator(first.value()));
    EXPECT_FALSE(factory.getCreator(second.value()));
    // The enumeration took the newer id for the name, as it does for any
    // name appended twice.
    EXPECT_EQ(EnumBase::lookupEnumValue("A:x", ClashField::enumType()), std::max(first.value(), second.value()));
}

}
