/*
 * Finds an arena's spawn point by its type, and registers the spawn types and their properties
 * with rttr by name.
 */
#include "Game/SpawnSystem.h"
#include "Utility/Registration.h"


namespace Game {

std::set<SpawnPoint>::const_iterator SpawnSystem::FindPoint(SpawnPointType type) const
{
    // Points compare by type alone, so a key with its location left at zero finds the point
    // wherever it stands. A type without a point gives points.end(), to be tested before use.
    SpawnPoint key;
    key.type = type;
    return points.find(key);
}

} // namespace Game

BLASTOVAR_REGISTRATION
{
    using namespace rttr;
    using Game::SpawnPointType;
    registration::enumeration<SpawnPointType>("SpawnPointType")(
        value("Default", SpawnPointType::Default), value("Player1", SpawnPointType::Player1),
        value("Player2", SpawnPointType::Player2), value("Player3", SpawnPointType::Player3),
        value("Player4", SpawnPointType::Player4), value("NumPointTypes", SpawnPointType::NumPointTypes));
    registration::class_<Game::SpawnPoint>("SpawnPoint")
        .constructor<>()
        .property("type", &Game::SpawnPoint::type)
        .property("location", &Game::SpawnPoint::location);
    registration::class_<Game::SpawnSystem>("SpawnSystem")
        .constructor<>()
        .property("points", &Game::SpawnSystem::points);
}
