/*
 * Exposes one loaded JSON document to automation callers. describe registers each method with its
 * parameter names, load parses text into document_ and records its size, and the query methods
 * read that document through the json helpers. Each query first requires a loaded document and
 * runs inside withSource, so an AutomationError it raises carries the query's name in its source.
 * The record-set conversions go both ways: RStoJSON writes a record set as record-list text, and
 * jsonToRecordSet builds an in-memory record set from the document's records.
 */
#include "json/cls_json.h"

#include <limits>
#include <new>

#include "frame/automation_error.h"
#include "frame/class_builder.h"
#include "frame/registry.h"
#include "json/json_escape.h"
#include "json/json_messages.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "json/node_access.h"
#include "json/record_list.h"

namespace zan_pos {

namespace {

// Runs a query; a failure keeps its number and description and gets the
// query's name in front of its source.
template <class Body>
auto withSource(std::string_view prefix, Body&& body) {
    // The body's return type becomes the query's return type. Only AutomationError is caught; any
    // other exception passes through unchanged.
    try {
        return body();
    } catch (const AutomationError& e) {
        throw e.withSourcePrefix(prefix);
    }
}

}  // namespace

const ClassInfo& clsJSON::describe() {
    using J = clsJSON;
    // Built on first call and shared by every instance. optional(...) marks parameters a caller
    // may omit, some with a default such as "" or false, and the cast picks the Variant& overload
    // of the two RStoJSON forms.
    static const ClassInfo info =
        ClassBuilder<J>("clsJSON", ids::kJSON)
            .method("mtdStringToJSON", &J::mtdStringToJSON,
                    {"rstrToJSON", optional("rstrErrCode"), optional("rstrErrMsg"), optional("rstrErrSource")})
            .method("RStoJSON", static_cast<std::string (J::*)(Variant&)>(&J::RStoJSON), {"rs"})
            .method("mtdToString", &J::mtdToString)
            .method("mtdCount", &J::mtdCount, {optional("strParentName", "")})
            .method("mtdGetChild", &J::mtdGetChild,
                    {"intChildSeq", "strChildName", optional("blnParentExist", false),
                     optional("strParentName", "")})
            .method("mtdGetItem", &J::mtdGetItem, {"strItemName"})
            .method("mtdIsExist", &J::mtdIsExist, {"strItemName"})
            .method("toString", &J::toString, {"obj"})
            .method("StringToJSON", &J::StringToJSON, {"st"})
            .method("toUnicode", &J::toUnicode, {"str"})
            .method("mtdJSONToRS", &J::mtdJSONToRS)
            .build();
    return info;
}

bool clsJSON::load(std::string_view text) {
    // A text longer than INT32_MAX bytes raises Overflow before any parsing.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        err::raise(err::kOverflow, "JSON text beyond 2 GB");
    json::DocumentPtr parsed = json::parseDocument(text);
    // A failed parse keeps the previous document and its size, so later queries still read the old
    // document.
    if (!parsed) return false;
    document_ = std::move(parsed);
    sourceSize_ = text.size();
    return true;
}

bool clsJSON::mtdStringToJSON(std::string& rstrToJSON, Variant& rstrErrCode, Variant& rstrErrMsg,
                              Variant& rstrErrSource) {
    // All three outputs are reset to empty text first, so a successful load reports empty strings
    // rather than values left from an earlier call.
    rstrErrCode = Variant("");
    rstrErrMsg = Variant("");
    rstrErrSource = Variant("");
    try {
        if (!load(rstrToJSON)) {
            rstrErrCode = Variant(json::messages::kInvalidJsonNumber);
            rstrErrMsg = Variant(json::messages::kInvalidJsonDescription);
            rstrErrSource = Variant(json::messages::kInvalidJsonSource);
        }
    } catch (const AutomationError& e) {
        // Errors raised inside load, such as the 2 GB overflow, come back through the outputs
        // instead of propagating, and the method still returns true.
        rstrErrCode = Variant(e.number());
        rstrErrMsg = Variant(e.description());
        rstrErrSource = Variant(e.source());
    }
    return true;
}

json::Document& clsJSON::requireDocument() {
    // Every query except mtdToString and toString goes through here, so querying before a
    // successful load raises Object variable not set.
    if (!document_) err::raise(err::kObjectVariableNotSet, "no JSON document is loaded");
    return *document_;
}

std::string clsJSON::mtdToString() {
    if (!document_) return {};
    // The second argument is the source length plus an eighth plus 64; for an 800-byte source that
    // is 800 + 100 + 64 = 964.
    return json::writeDocument(document_->root(), sourceSize_ + sourceSize_ / 8 + 64);
}

std::int16_t clsJSON::mtdCount(const std::string& strParentName) {
    return withSource(json::messages::kCountSource, [&] {
        json::Document& doc = requireDocument();
        // With an empty name the root itself is counted; otherwise the root's member of that name
        // is counted.
        json::Node& parent = strParentName.empty() ? doc.root() : json::member(doc, doc.root(), strParentName);
        return json::countOf(parent);
    });
}

std::string clsJSON::mtdGetChild(std::int16_t intChildSeq, const std::string& strChildName, bool blnParentExist,
                                 const std::string& strParentName) {
    return withSource(json::messages::kGetChildSource, [&] {
        json::Document& doc = requireDocument();
        // strParentName is read only when blnParentExist is true; otherwise the element comes from
        // the root whatever the name says.
        json::Node& parent = blnParentExist ? json::member(doc, doc.root(), strParentName) : doc.root();
        // Element positions are 1-based, as record's use shows, so (2, "qty") reads the qty member
        // of the parent's second element.
        json::Node& element = json::element(parent, intChildSeq);
        return json::textOf(json::member(doc, element, strChildName));
    });
}

std::string clsJSON::mtdGetItem(const std::string& strItemName) {
    return withSource(json::messages::kGetItemSource, [&] {
        json::Document& doc = requireDocument();
        return json::textOf(json::member(doc, doc.root(), strItemName));
    });
}

std::string clsJSON::mtdIsExist(const std::string& strItemName) {
    return withSource(json::messages::kIsExistSource, [&] {
        json::Document& doc = requireDocument();
        // Answers with the texts "True" or "False" rather than a Boolean.
        return std::string(json::hasMember(doc.root(), strItemName) ? "True" : "False");
    });
}

std::string clsJSON::toString(Variant& obj) {
    json::OutBuffer out;
    switch (obj.type()) {
        case VarType::Object: {
            // Any other object, and an empty reference, writes nothing.
            if (const auto* other = dynamic_cast<const clsJSON*>(obj.object().get()); other && other->document_)
                json::writeNode(out, other->document_->root());
            break;
        }
        // Every value that is not an object goes to writeVariant as a single JSON value.
        default: json::writeVariant(out, obj); break;
    }
    // A clsJSON with no document loaded also writes nothing, so the result is then empty text.
    return out.take();
}

std::string clsJSON::Encode(std::string_view text) { return json::encode(text); }

std::string clsJSON::toUnicode(std::string& str) { return json::unicodeEscape(str); }

std::string clsJSON::StringToJSON(std::string& st) { return json::delimitedToRecordList(st); }

// Any std::exception from recordSetOf or from the conversion turns into empty text rather than an
// error.
std::string clsJSON::RStoJSON(Variant& rs) {
    try {
        return RStoJSON(platform::recordSetOf(rs));
    } catch (const std::exception&) {
        return {};
    }
}

std::string clsJSON::RStoJSON(platform::RecordSet& rs) {
    try {
        return json::recordSetToRecordList(rs);
    } catch (const std::exception&) {
        return {};
    }
}

// Positions are 1-based: position 1 is items[0] of an object root. Callers keep position between 1
// and countOf of the root.
json::Node& clsJSON::record(json::Node& records, std::uint32_t position) {
    // Records are the elements of an array root, or the member values of an
    // object root, in order.
    if (records.kind == json::Kind::Object) return records.object->items[position - 1].value;
    return json::element(records, static_cast<std::int32_t>(position));
}

std::shared_ptr<platform::RecordSet> clsJSON::jsonToRecordSet() {
    return withSource(json::messages::kJSONToRSSource, [&] {
        json::Document& doc = requireDocument();
        auto rs = std::make_shared<platform::MemoryRecordSet>();
        const std::int16_t count = json::countOf(doc.root());
        // An empty root still yields an open record set, with one nullable Variant field and no
        // rows.
        if (count == 0) {
            rs->appendField(std::string(json::messages::kEmptyDocumentField), platform::ado::kTypeVariant, 0,
                            platform::ado::kFieldIsNullable);
            rs->open();
            return std::static_pointer_cast<platform::RecordSet>(rs);
        }

        // The first record's member names are the fields, all text.
        std::vector<std::string> names;
        {
            // The first record must be an object; its member names fix the field list for every
            // row.
            const json::Node& first = json::requireObject(record(doc.root(), 1));
            for (std::uint32_t i = 0; i < first.object->size; ++i)
                names.emplace_back(first.object->items[i].nameView());
        }
        for (const auto& name : names)
            rs->appendField(name, platform::ado::kTypeBSTR, 0, platform::ado::kFieldIsNullable);
        rs->open();
        // Field names come only from the first record, so members that appear only in later
        // records are not copied.
        for (std::int32_t i = 1; i <= count; ++i) {
            json::Node& rec = json::requireObject(record(doc.root(), static_cast<std::uint32_t>(i)));
            rs->addNew();
            for (const auto& name : names) {
                const json::Node& value = json::member(doc, rec, name);
                // JSON null becomes a Null field; every other value, numbers and Booleans
                // included, is stored as its text.
                rs->setField(name, value.kind == json::Kind::Null ? Variant::null() : Variant(json::textOf(value)));
            }
            rs->update();
        }
        // The cursor is left on the first record before the set is returned.
        rs->moveFirst();
        return std::static_pointer_cast<platform::RecordSet>(rs);
    });
}

// Wraps the record set in a RecordSetObject so that it can cross the automation interface as an
// ObjectPtr.
ObjectPtr clsJSON::mtdJSONToRS() { return std::make_shared<platform::RecordSetObject>(jsonToRecordSet()); }

ZAN_POS_REGISTER_CLASS(clsJSON)

}  // namespace zan_pos
