// The matrix handle: a new one owns an identity matrix; a borrowing one
// leaves its matrix to the caller (ASan reports a delete of the stack matrix).

#include <gtest/gtest.h>

#include "kelm/core/matrix.h"

TEST(MatrixHandle, NewHandleOwnsIdentityBorrowedHandleLeavesItsMatrix)
{
    {
        kelm::Matrix owned;
        EXPECT_TRUE(owned.isOwned());
        EXPECT_TRUE(owned->isIdentity());
        owned->setTranslate(3, 4);
        gk::Point p = owned->mapPoint(1, 1);
        EXPECT_FLOAT_EQ(4, p.x);
        EXPECT_FLOAT_EQ(5, p.y);
    }
    gk::Matrix callers = gk::Matrix::makeScale(2, 3);
    {
        kelm::Matrix borrowed(&callers);
        EXPECT_FALSE(borrowed.isOwned());
        EXPECT_EQ(&callers, borrowed.get());
        borrowed->postTranslate(1, 0);
    }
    gk::Point p = callers.mapPoint(1, 1);
    EXPECT_FLOAT_EQ(3, p.x);
    EXPECT_FLOAT_EQ(3, p.y);
}
