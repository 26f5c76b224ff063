/*
 * Saves and loads reflected objects as JSON, using the properties registered with RTTR as the
 * keys. Saving runs from SaveToFile through WriteObject and WriteVariant, which call each other
 * down the object tree, into a memory buffer that is then written to disk in one go. Loading runs
 * from LoadFromFile through ParseFile to ReadObject, which fills an existing object in place with
 * the help of ReadInto and ReadArray. A key that is missing, null or not convertible leaves the
 * current value alone, so callers should pass an object that already holds its defaults.
 */
#include "System/Serialization.h"
#include "System/SerializationJson.h"

#include "System/Log.h"
#include "Utility/FileIO.h"
#include "Utility/JsonNumbers.h"
#include "Utility/Registration.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rttr/type>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

// With its names registered, a Result held in a property is saved as text by WriteAtomic.
BLASTOVAR_REGISTRATION
{
    using namespace System::Serialization;
    rttr::registration::enumeration<Result>("Serializer Result")(
        rttr::value("UNSPECIFIED_ERROR", UNSPECIFIED_ERROR), rttr::value("UNDEFINED", UNDEFINED), rttr::value("OK", OK),
        rttr::value("INVALID_OBJECT", INVALID_OBJECT), rttr::value("NOT_IMPLEMENTED", NOT_IMPLEMENTED),
        rttr::value("NOT_SERIALIZABLE", NOT_SERIALIZABLE), rttr::value("BAD_JSON", BAD_JSON));
}

namespace System::Serialization {

// Returns string literals, so the pointer never expires. The switch has no default branch; a value
// outside the enumeration reaches the final return.
const char* ResultName(Result result)
{
    switch (result) {
    case UNSPECIFIED_ERROR: return "UNSPECIFIED_ERROR";
    case UNDEFINED: return "UNDEFINED";
    case OK: return "OK";
    case INVALID_OBJECT: return "INVALID_OBJECT";
    case NOT_IMPLEMENTED: return "NOT_IMPLEMENTED";
    case NOT_SERIALIZABLE: return "NOT_SERIALIZABLE";
    case BAD_JSON: return "BAD_JSON";
    }
    return "UNDEFINED";
}

} // namespace System::Serialization

namespace Serialization {

namespace {

using namespace System::Serialization;
using rttr::instance;
using rttr::type;
using rttr::variant;
using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>; // indents by 4 blanks
using Json = rapidjson::Value;

constexpr const char* kSerializationLog = "Serialization";

// Declared early because objects contain values and values contain objects, so the two writers
// call each other.
Result WriteVariant(const variant& var, Writer& writer);

// Steps through shared pointers and reference wrappers to what they hold. An empty pointer gives
// an invalid instance.
instance UnwrappedInstance(const instance& obj) { return obj.get_type().get_raw_type().is_wrapper() ? obj.get_wrapped_instance() : obj; }

// Steps through shared pointers and reference wrappers to the value or raw pointer they hold.
variant Unwrapped(variant value)
{
    while (value.get_type().is_wrapper()) value = value.extract_wrapped_value();
    return value;
}

// The reflection library dereferences a pointer to make an instance of it, so an empty one must be
// caught before any instance is built from it.
bool IsEmptyPointer(const variant& unwrapped) { return unwrapped.get_type().is_pointer() && unwrapped == variant(nullptr); }

Result WriteObject(const instance& object, Writer& writer)
{
    const instance obj = UnwrappedInstance(object);
    writer.StartObject();
    if (obj.is_valid()) {
        // Asks for the derived type, so an object reached through a base class reference is saved
        // with the properties of its real class where the reflection data exposes it.
        for (const auto& prop : obj.get_derived_type().get_properties()) {
            const variant value = prop.get_value(obj);
            // Must come before Key is written: a key that is not followed by a value would break
            // the document.
            if (!value.is_valid()) continue;
            const auto name = prop.get_name();
            writer.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            const Result r = WriteVariant(value, writer);
            // A failed property is only logged. WriteVariant has already put null in its place, so
            // the remaining properties can follow, and the object as a whole still counts as
            // written.
            if (r != OK) Log::Print(kSerializationLog, Log::WARNING, "Serialization error: %s", ResultName(r));
        }
    }
    writer.EndObject();
    return OK;
}

// The shortest text that reads back as the same number, laid out as the pack generator (Python)
// writes it: fixed with at least one decimal for exponents -4..15, else d.ddde+XX. A file read and
// saved again keeps its bytes; RapidJSON's own writer may end such numbers in another digit.
std::string ShortestFloatText(double value)
{
    // Callers pass finite values only, since the steps below need an exponent in the text. The
    // longest scientific form of a double is about 24 characters, so 64 bytes are ample and the
    // error code needs no check.
    char buffer[64];
    // Without a precision argument to_chars gives the shortest text that reads back as the same
    // double: 1234.5 becomes 1.2345e+03. A float arrives widened, so 0.1f comes out as
    // 0.10000000149011612.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, written.ptr);
    std::string sign;
    if (!text.empty() && text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    const std::size_t e = text.find('e');
    // atoi accepts the sign and leading zero, so "+03" gives 3 and "-05" gives -5.
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits = text.substr(0, e);
    // Dropping the point leaves only the significant digits: "1.2345" becomes "12345". The
    // exponent alone now says where the point belongs.
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    if (exponent >= -4 && exponent < 16) {
        // For 0.00123 the exponent is -3 and the digits are "123", so two zeros go between "0."
        // and the digits.
        if (exponent < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        // `whole` is the number of digits before the point. 1234.5 has exponent 3, so four digits
        // go in front and "5" behind.
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        // Covers numbers without a fraction. 1500 has digits "15" and needs four, so two zeros and
        // ".0" are added, giving 1500.0; zero becomes 0.0. The decimal keeps the number a double
        // when it is parsed again.
        if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0') + ".0";
        return sign + digits.substr(0, whole) + "." + digits.substr(whole);
    }
    // Outside the fixed range one digit stands before the point, and the point is left out if no
    // more follow: 1e16 becomes 1e+16.
    std::string mantissa = digits.substr(0, 1);
    if (digits.size() > 1) mantissa += "." + digits.substr(1);
    const int magnitude = std::abs(exponent);
    // The exponent has a sign and at least two digits, so 0.00000015 is written as 1.5e-07.
    return sign + mantissa + (exponent < 0 ? "e-" : "e+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
}

// RapidJSON writes nothing at all for NaN and infinities, which would leave a key without a value.
void WriteFloating(double value, Writer& writer)
{
    if (std::isfinite(value)) {
        const std::string text = ShortestFloatText(value);
        // RawValue copies the text unchecked, so it must already be a valid JSON number; the type
        // argument only tells the writer what kind of value it was given.
        writer.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
    } else {
        writer.Null();
    }
}

// Returns true once it has written exactly one value. False means nothing was written, and
// WriteVariant goes on to try the other forms.
bool WriteAtomic(const type& t, const variant& value, Writer& writer)
{
    // Types are compared exactly, not by size. An arithmetic type without a match, such as long
    // double, ends in the last branch and is written as null.
    if (t.is_arithmetic()) {
        if (t == type::get<bool>() || t == type::get<char>())
            writer.Bool(value.to_bool());
        else if (t == type::get<std::int8_t>() || t == type::get<std::int16_t>() || t == type::get<std::int32_t>())
            writer.Int(value.to_int32());
        else if (t == type::get<std::int64_t>())
            writer.Int64(value.to_int64());
        else if (t == type::get<std::uint8_t>() || t == type::get<std::uint16_t>() || t == type::get<std::uint32_t>())
            writer.Uint(value.to_uint32());
        else if (t == type::get<std::uint64_t>())
            writer.Uint64(value.to_uint64());
        else if (t == type::get<float>() || t == type::get<double>())
            WriteFloating(value.to_double(), writer);
        else
            writer.Null(); // no JSON form; null keeps the document valid and reads back as "keep"
        return true;
    }
    if (t.is_enumeration()) {
        bool ok = false;
        // Saving the registered name keeps files readable and independent of the enumerators'
        // numbers. A value without a name falls through to its number.
        const std::string name = value.to_string(&ok);
        if (ok && !name.empty()) {
            writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
            return true;
        }
        ok = false;
        const std::uint64_t number = value.to_uint64(&ok);
        if (ok)
            writer.Uint64(number);
        else
            writer.Null();
        return true;
    }
    if (t == type::get<std::string>()) {
        const auto& text = value.get_value<std::string>();
        // The length is passed along, so text with embedded zero characters is saved whole.
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return true;
    }
    return false;
}

// Every path writes exactly one JSON value, null when the value has no encoding, so the document
// stays valid and array elements keep their positions.
Result WriteVariant(const variant& var, Writer& writer)
{
    const variant value = Unwrapped(var);
    const type t = value.get_type();

    // Has to be tested before the value is used as an object. The {} written here is what ReadInto
    // accepts for an empty pointer.
    if (IsEmptyPointer(value)) {
        writer.StartObject();
        writer.EndObject();
        return OK;
    }
    if (WriteAtomic(t, value, writer)) return OK;
    if (value.is_sequential_container()) {
        writer.StartArray();
        // The result of each item is dropped on purpose-neutral grounds: a failed item has already
        // written its null, so the ones after it keep their index.
        for (const auto& item : value.create_sequential_view()) WriteVariant(item, writer);
        writer.EndArray();
        return OK;
    }
    if (value.is_associative_container()) {
        // The null keeps the document valid, and the returned code makes WriteObject log the
        // property.
        writer.Null();
        return NOT_IMPLEMENTED;
    }
    // Looks at the raw type, so a pointer to a registered class is written as that object's
    // properties, not as an address.
    if (!t.get_raw_type().get_properties().empty()) return WriteObject(value, writer);

    bool ok = false;
    // The last resort is a conversion to text, for types that are no containers and have no
    // properties but can be turned into a string.
    const std::string text = value.to_string(&ok);
    if (ok) {
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return OK;
    }
    writer.Null();
    return NOT_SERIALIZABLE;
}

variant ExtractBasicValue(const Json& json)
{
    switch (json.GetType()) {
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return json.GetBool();
    case rapidjson::kStringType: return std::string(json.GetString(), json.GetStringLength());
    case rapidjson::kNumberType:
        // The first matching test decides the C++ type, with int preferred: 42 becomes int, 42.0
        // double, 3000000000 unsigned and -3000000000 a 64-bit integer. The caller then converts
        // to the type the property needs.
        if (json.IsInt()) return json.GetInt();
        if (json.IsDouble()) return json.GetDouble();
        if (json.IsUint()) return json.GetUint();
        if (json.IsInt64()) return json.GetInt64();
        return json.GetUint64();
    // Null, objects and arrays give an invalid variant, which callers have to check for or handle
    // beforehand.
    default: return variant();
    }
}

std::string TypeName(const type& t) { return t.is_valid() ? t.get_name().to_string() : "nothing"; }

void ReadObject(const Json& json, instance object);

// Reads a JSON object into a value held by a variant (a nested object, a shared pointer's target).
void ReadInto(const Json& json, variant& value)
{
    // The JSON value must be an object here; both callers have checked that. No target is created
    // for an empty pointer.
    if (IsEmptyPointer(Unwrapped(value))) {
        // Nothing to fill; {} is how an empty pointer is saved.
        if (json.MemberCount() != 0) Log::Print(kSerializationLog, Log::ATTENTION, "Skipped an object read into an empty pointer");
        return;
    }
    // Fills what the variant holds. If that is a copy, the caller has to store the variant back
    // for the change to take effect, as both callers do.
    ReadObject(json, value);
}

void ReadArray(const Json& json, rttr::variant_sequential_view& view)
{
    // A vector is grown or cut to the JSON length before it is filled, so old elements beyond that
    // length are lost.
    view.set_size(json.Size()); // a fixed-size array keeps its length
    const type elementType = view.get_value_type();
    // Guards the case where the size could not change. Five JSON values for an array of three fill
    // three and ignore the rest; two values leave the third element as it was.
    const std::size_t count = std::min<std::size_t>(json.Size(), view.get_size());
    for (std::size_t i = 0; i < count; ++i) {
        const Json& element = json[static_cast<rapidjson::SizeType>(i)];
        if (element.IsArray()) {
            // The item refers to the element inside the outer container, so the inner view writes
            // straight through and no set_value is needed afterwards.
            const variant item = view.get_value(i);
            if (!item.is_sequential_container()) continue;
            auto inner = item.create_sequential_view();
            ReadArray(element, inner);
        } else if (element.IsObject()) {
            // Takes the element's value out of its reference wrapper, fills it and puts it back.
            // Fields that the JSON object lacks keep what the element held before.
            variant item = view.get_value(i).extract_wrapped_value();
            ReadInto(element, item);
            view.set_value(i, item);
        } else {
            variant x = ExtractBasicValue(element);
            // A null or a value that does not convert leaves this element unchanged, without a log
            // line, and the following ones keep their positions.
            if (x.is_valid() && x.convert(elementType)) view.set_value(i, x);
        }
    }
}

void ReadObject(const Json& json, instance object)
{
    const instance obj = UnwrappedInstance(object);
    if (!obj.is_valid()) return;
    // Goes by the object's properties, not by the keys in the file, so unknown keys are ignored
    // silently and missing ones leave their property alone.
    for (const auto& prop : obj.get_derived_type().get_properties()) {
        const auto name = prop.get_name();
        // The key only refers to the property's name without copying it, which is enough for the
        // duration of the lookup.
        const auto it = json.FindMember(Json(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size()))));
        if (it == json.MemberEnd()) continue;
        const Json& member = it->value;
        const type propType = prop.get_type();

        switch (member.GetType()) {
        case rapidjson::kObjectType: {
            // get_value may return a copy, so the filled value is set back afterwards. Starting
            // from the current value is what lets a partial JSON object change only some fields.
            variant value = prop.get_value(obj);
            ReadInto(member, value);
            prop.set_value(obj, value);
            break;
        }
        case rapidjson::kArrayType:
            // An array meant for a property that is not a sequence is skipped and the property
            // keeps its value.
            if (propType.is_sequential_container()) {
                variant value = prop.get_value(obj);
                auto view = value.create_sequential_view();
                ReadArray(member, view);
                prop.set_value(obj, value);
            } else if (propType.is_associative_container()) {
                std::printf("Serialization: Not implemented\n");
            }
            break;
        case rapidjson::kNullType:
            break; // what is saved for a value with no JSON form (NaN, infinity): keep the current one
        default: {
            variant x = ExtractBasicValue(member);
            // convert changes x in place, so the source type is noted first for the log line.
            const type from = x.get_type();
            if (x.convert(propType))
                prop.set_value(obj, x);
            else
                Log::Print(kSerializationLog, Log::ATTENTION, "Failed to decode basic type %s as %s!", TypeName(from).c_str(), TypeName(propType).c_str());
        }
        }
    }
}

} // namespace

// An invalid object is refused before any output, so the existing file is not replaced by an empty
// {}.
Result SaveToFile(const std::string& path, rttr::instance object)
{
    if (!UnwrappedInstance(object).is_valid()) {
        Log::Print(kSerializationLog, Log::WARNING, "Not saving \"%s\": the object is not valid", path.c_str());
        return INVALID_OBJECT;
    }
    // The whole document is built in memory first. An exception while reading a property therefore
    // leaves the file on disk untouched.
    rapidjson::StringBuffer buffer;
    try {
        Writer writer(buffer);
        WriteObject(object, writer);
    } catch (const std::exception& e) {
        Log::Print(kSerializationLog, Log::CRITICAL, "%s", e.what());
        return UNSPECIFIED_ERROR;
    }
    std::string error;
    if (!Utility::WriteFileAtomically(path, std::string_view(buffer.GetString(), buffer.GetSize()), error)) {
        Log::Print(kSerializationLog, Log::CRITICAL, "Failed to save \"%s\": %s", path.c_str(), error.c_str());
        return UNSPECIFIED_ERROR;
    }
    return OK;
}

// For JSON that is already parsed. Properties are set one after another, so an exception midway
// leaves the earlier ones changed.
Result ReadFromJson(const rapidjson::Value& json, rttr::instance object)
{
    if (!json.IsObject()) return BAD_JSON;
    if (!UnwrappedInstance(object).is_valid()) return INVALID_OBJECT;
    try {
        ReadObject(json, object);
        return OK;
    } catch (const std::exception& e) {
        Log::Print(kSerializationLog, Log::WARNING, "Failed to read an object: %s", e.what());
        return UNSPECIFIED_ERROR;
    }
}

// On OK the root of doc is an object, which ReadObject relies on. The other outcomes, an
// unreadable file included, are returned as BAD_JSON, with the details in the log.
Result ParseFile(const std::string& path, rapidjson::Document& doc, std::size_t maxBytes)
{
    std::string text, error;
    if (!Utility::ReadWholeFile(path, text, error, maxBytes)) {
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": %s", path.c_str(), error.c_str());
        return BAD_JSON;
    }
    // Runs on the raw text, before the parser turns any number into a value.
    if (const auto at = Utility::FindHugeExponent(text)) {
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": a number's exponent is out of range (at byte %zu)", path.c_str(), *at);
        return BAD_JSON;
    }
    // Iterative parsing accepts exactly what the recursive parser does, but a deeply nested
    // file cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError()) {
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": %s (at byte %zu)", path.c_str(), rapidjson::GetParseError_En(doc.GetParseError()),
                   doc.GetErrorOffset());
        return BAD_JSON;
    }
    // An array or a bare number is valid JSON but has no members to look properties up in.
    if (!doc.IsObject()) {
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": the file does not hold a JSON object", path.c_str());
        return BAD_JSON;
    }
    return OK;
}

Result LoadFromFile(const std::string& path, rttr::instance object, std::size_t maxBytes)
{
    try {
        rapidjson::Document doc;
        // The file is judged before the object, so a bad file gives BAD_JSON even if the object is
        // invalid too.
        if (const Result parsed = ParseFile(path, doc, maxBytes); parsed != OK) return parsed;
        if (!UnwrappedInstance(object).is_valid()) {
            Log::Print(kSerializationLog, Log::WARNING, "Not loading \"%s\": the object is not valid", path.c_str());
            return INVALID_OBJECT;
        }
        // Writes directly into the caller's object. A caller that must not see a half-read result
        // after an exception should load into a scratch object, as the texture alias loader does.
        ReadObject(doc, object);
        return OK;
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": %s", path.c_str(), e.what());
        // Exceptions end here as a result code, so callers need only compare with OK; the second
        // handler does the same for types not derived from std::exception.
        return UNSPECIFIED_ERROR;
    } catch (...) {
        std::printf("unknown exception\n");
        Log::Print(kSerializationLog, Log::WARNING, "Failed to load \"%s\": unknown exception", path.c_str());
        return UNSPECIFIED_ERROR;
    }
}

} // namespace Serialization
