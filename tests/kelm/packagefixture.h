#pragma once
// A package over archive bytes made in a test, and a layout-tag creator for
// a view class, for the tests of hostile and shared resources.

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include "kelm/resource/componentregister.h"
#include "kelm/resource/resources.h"

namespace ziptest {

// A package over archive bytes it keeps; released with the holder.
class testPackage {
public:
    testPackage(const char* name, std::string bytes)
        : m_bytes(std::move(bytes)), m_package(new kelm::Resources(name, nullptr))
    {
        m_package->addRef();
        EXPECT_TRUE(m_package->initWithData(m_bytes.data(), static_cast<int>(m_bytes.size())));
    }
    ~testPackage() { m_package->release(); }
    testPackage(const testPackage&) = delete;
    testPackage& operator=(const testPackage&) = delete;
    kelm::Resources* get() const { return m_package; }

private:
    std::string m_bytes;
    kelm::Resources* m_package;
};

template <typename T>
class creatorOf : public kelm::ComponentRegister::Creator {
public:
    kelm::Component* create(kelm::ResContext*) override { return new T(); }
};

} // namespace ziptest
