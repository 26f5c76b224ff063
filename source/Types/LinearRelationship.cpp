/*
 * Registers the float curve and its point type with RTTR during static initialisation, so
 * reflection can create them and reach their properties by these names.
 */
#include "Types/LinearRelationship.h"
#include "Utility/Registration.h"


BLASTOVAR_REGISTRATION
{
    using Curve = Types::LinearRelationship<float, float>;
    using Point = Types::DataPoint<float, float>;
    rttr::registration::class_<Point>("Data Point (float, float)")
        .constructor<>()
        .property("index", &Point::index)
        .property("value", &Point::value);
    rttr::registration::class_<Curve>("Linear Relationship (float, float)")
        .constructor<>()
        .property("dataPoints", &Curve::dataPoints);
}
