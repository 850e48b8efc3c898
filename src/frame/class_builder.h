/*
 * VarTypeOf maps each C++ type allowed at the interface to its VarType at compile time.
 * Registration calls method, get or put, and all three pass to add. add checks the names against
 * the signature, builds each ParamInfo from the parameter types, and stores a call function. That
 * function converts the Variants with fromVariant, runs the member function and copies non-const
 * reference parameters back. quick marks the member added just before it. build applies
 * quickProperties to every property and moves the finished ClassInfo out.
 */
#pragma once

// Describes an automation class from its typed C++ members: the parameter and
// result types come from the member-function signatures, the names, optional
// arguments and defaults from the registration. A non-const reference
// parameter is by-reference: the value the member leaves in it is written
// back to the caller.

#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/class_ids.h"
#include "frame/object.h"

namespace zan_pos {

// Only the specializations below are defined, so registering a member with any other parameter or
// result type fails to compile. add decays types first, so const std::string& maps to String.
template <class T>
struct VarTypeOf;
template <> struct VarTypeOf<void> { static constexpr VarType value = VarType::Empty; };
template <> struct VarTypeOf<std::string> { static constexpr VarType value = VarType::String; };
template <> struct VarTypeOf<std::int16_t> { static constexpr VarType value = VarType::I2; };
template <> struct VarTypeOf<std::int32_t> { static constexpr VarType value = VarType::I4; };
template <> struct VarTypeOf<bool> { static constexpr VarType value = VarType::Bool; };
template <> struct VarTypeOf<double> { static constexpr VarType value = VarType::Double; };
template <> struct VarTypeOf<Date> { static constexpr VarType value = VarType::Date; };
template <> struct VarTypeOf<Bytes> { static constexpr VarType value = VarType::Bytes; };
template <> struct VarTypeOf<ObjectPtr> { static constexpr VarType value = VarType::Object; };
template <> struct VarTypeOf<Variant> { static constexpr VarType value = VarType::Variant; };

namespace binding {

// The static_assert condition depends on T, so it fires only for a type that is actually
// instantiated and not for the template itself.
template <class T>
T fromVariant(const Variant& v) {
    if constexpr (std::is_same_v<T, Variant>) return v;
    else if constexpr (std::is_same_v<T, std::string>) return v.toText();
    else if constexpr (std::is_same_v<T, std::int16_t>) return v.toI2();
    else if constexpr (std::is_same_v<T, std::int32_t>) return v.toI4();
    else if constexpr (std::is_same_v<T, bool>) return v.toBool();
    else if constexpr (std::is_same_v<T, double>) return v.toDouble();
    else if constexpr (std::is_same_v<T, Date>) return v.toDate();
    else if constexpr (std::is_same_v<T, Bytes>) return v.toBytes();
    else if constexpr (std::is_same_v<T, ObjectPtr>) return v.toObject();
    else static_assert(sizeof(T) == 0, "type cannot cross the automation interface");
}

// true for int&, false for const std::string& and for plain int.
template <class P>
constexpr bool isWrittenBack() {
    return std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
}

template <class C, class R, class Fn, class... P, std::size_t... I>
Variant invoke(C& self, Fn fn, std::vector<Variant>& args, std::index_sequence<I...>) {
    // Each argument is converted into a tuple element of the decayed type. The member's reference
    // parameters bind to these elements, so whatever the member writes lands in the tuple.
    std::tuple<std::decay_t<P>...> values{fromVariant<std::decay_t<P>>(args[I])...};
    Variant result;
    if constexpr (std::is_void_v<R>) {
        (self.*fn)(std::get<I>(values)...);
    } else {
        // For a void member the result stays a default Variant.
        result = Variant((self.*fn)(std::get<I>(values)...));
    }
    ((isWrittenBack<P>() ? void(args[I] = Variant(std::get<I>(values))) : void()), ...);
    (void)args;
    return result;
}

}  // namespace binding

// A parameter's name, and for an optional one its published default.
struct Param {
    // Both constructors are implicit, so a registration can list plain names such as {"Port",
    // "Baud"}.
    Param(const char* n) : name(n) {}
    Param(std::string n) : name(std::move(n)) {}
    std::string name;
    bool optional = false;
    std::optional<Variant> defaultValue;  // none: the zero value of the type
};

// For example optional("Timeout", Variant(30)) marks the parameter optional. add later converts
// the default to the parameter's declared type.
inline Param optional(std::string name, std::optional<Variant> defaultValue = std::nullopt) {
    Param p(std::move(name));
    p.optional = true;
    p.defaultValue = std::move(defaultValue);
    return p;
}

template <class C>
class ClassBuilder {
public:
    // A name of "clsOctopus" gives the progId "ZAN_POS.clsOctopus". The factory makes a new
    // default-constructed C on every call, so C must be default-constructible.
    ClassBuilder(std::string name, const ids::ClassIds& identifiers) {
        info_.name = std::move(name);
        info_.progId = "ZAN_POS." + info_.name;
        info_.classId = std::string(identifiers.classId);
        info_.interfaceId = std::string(identifiers.interfaceId);
        info_.factory = [] { return std::static_pointer_cast<Object>(std::make_shared<C>()); };
    }

    // Separate overloads for non-const and const member functions are needed because the two
    // pointer-to-member types differ.
    template <class R, class... P>
    ClassBuilder& method(std::string name, R (C::*fn)(P...), std::vector<Param> params = {}) {
        return add<R, decltype(fn), P...>(std::move(name), MemberKind::Method, fn, std::move(params));
    }
    template <class R, class... P>
    ClassBuilder& method(std::string name, R (C::*fn)(P...) const, std::vector<Param> params = {}) {
        return add<R, decltype(fn), P...>(std::move(name), MemberKind::Method, fn, std::move(params));
    }
    // A property read takes no arguments and must be a const member.
    template <class R>
    ClassBuilder& get(std::string name, R (C::*fn)() const) {
        return add<R, decltype(fn)>(std::move(name), MemberKind::PropertyGet, fn, {});
    }
    // A property write takes exactly one parameter, named by param, and returns nothing.
    template <class T>
    ClassBuilder& put(std::string name, void (C::*fn)(T), Param param) {
        return add<void, decltype(fn), T>(std::move(name), MemberKind::PropertyPut, fn, {std::move(param)});
    }
    // The member added last never waits (see MemberInfo::quick).
    ClassBuilder& quick() {
        // quick applies to the member added last, so calling it before any member is a
        // registration error.
        if (info_.members.empty()) throw std::logic_error(info_.name + ": quick() before any member");
        info_.members.back().quick = true;
        return *this;
    }
    // Every property of the class only reads or writes a field.
    ClassBuilder& quickProperties() {
        quickProperties_ = true;
        return *this;
    }
    ClassBuilder& event(std::string name, std::vector<ParamInfo> params) {
        info_.events.push_back(EventInfo{std::move(name), std::move(params)});
        return *this;
    }
    ClassBuilder& enumeration(std::string name, std::vector<std::pair<std::string, std::int32_t>> values) {
        info_.enums.push_back(EnumInfo{std::move(name), std::move(values)});
        return *this;
    }
    ClassBuilder& eventInterface(std::string id) {
        info_.eventInterfaceId = std::move(id);
        return *this;
    }

    // quickProperties is applied here, so it also covers properties added after it was called.
    // info_ is moved out, so build must be the builder's last call.
    ClassInfo build() {
        if (quickProperties_)
            for (MemberInfo& m : info_.members)
                if (m.kind != MemberKind::Method) m.quick = true;
        return std::move(info_);
    }

private:
    template <class R, class Fn, class... P>
    ClassBuilder& add(std::string name, MemberKind kind, Fn fn, std::vector<Param> params) {
        // The check runs at registration: open(int, std::string) registered as "Open" with no
        // names throws "clsX.Open: parameter names do not match the signature".
        if (params.size() != sizeof...(P))
            throw std::logic_error(info_.name + "." + name + ": parameter names do not match the signature");
        MemberInfo m;
        m.name = std::move(name);
        m.kind = kind;
        m.result = VarTypeOf<std::decay_t<R>>::value;
        // The trailing Empty and false keep both arrays non-empty for members with no parameters,
        // since a zero-length array is ill-formed.
        constexpr VarType types[] = {VarTypeOf<std::decay_t<P>>::value..., VarType::Empty};
        constexpr bool byRef[] = {binding::isWrittenBack<P>()..., false};
        for (std::size_t i = 0; i < params.size(); ++i) {
            ParamInfo p;
            p.name = std::move(params[i].name);
            p.type = types[i];
            p.byRef = byRef[i];
            p.optional = params[i].optional;
            p.secret = isSecretParameter(p.name);
            // The default is converted once here, so Object::call can hand it out as it is. With
            // no default given, the type's zero value comes from converting an empty Variant.
            if (p.optional)
                p.defaultValue = params[i].defaultValue ? params[i].defaultValue->convertTo(p.type)
                                                        : Variant().convertTo(p.type);
            m.params.push_back(std::move(p));
        }
        // fn is captured by value. The static_cast relies on the member being called on an object
        // of the class C this info describes.
        m.call = [fn](Object& self, std::vector<Variant>& args) {
            return binding::invoke<C, R, Fn, P...>(static_cast<C&>(self), fn, args,
                                                  std::index_sequence_for<P...>{});
        };
        info_.members.push_back(std::move(m));
        return *this;
    }

    ClassInfo info_;
    bool quickProperties_ = false;
};

}  // namespace zan_pos
