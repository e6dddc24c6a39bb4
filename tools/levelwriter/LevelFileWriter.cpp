/*
 * Each chunk body comes from its own function over a LevelDescription. BuildLevelFile lists the
 * bodies in file order, and Serialise frames them. The writer stores values as given, and
 * ValidateLevel is a separate check the writer never calls.
 */
#include "tools/levelwriter/LevelFileWriter.h"

#include "tools/levelwriter/ByteWriter.h"

#include <algorithm>

namespace levelwriter {

namespace {

// Only the low 8 bits are kept. For example, 256 pens store a count of 0, although all 256 records
// are still written.
uint8_t CountByte(size_t count) { return static_cast<uint8_t>(count); }

// Only upper bounds are checked. The coordinates come from uint8_t fields, so they are never
// negative.
bool OnGrid(const LevelDescription& level, int column, int row)
{
    return column < level.width && row < level.height;
}

}  // namespace

void LevelDescription::Resize(int columns, int rows, uint8_t fill)
{
    width = columns;
    height = rows;
    // A non-positive dimension leaves no tiles, but width and height still take the given values.
    tiles.assign(static_cast<size_t>(columns > 0 && rows > 0 ? columns * rows : 0), fill);
}

std::vector<uint8_t> DescriptionBody(const LevelDescription& level, uint16_t version)
{
    std::vector<uint8_t> body;
    ByteWriter out(body);
    out.U8(level.theme);
    out.Chars(level.name, kNameWidth);
    out.Chars(level.text, kTextWidth);
    out.Chars(level.description, kDescriptionWidth);
    out.U8(level.minutes);
    out.U8(level.seconds);
    out.Chars(level.hint, kHintWidth);
    // The description body is 1 + 32 + 256 + 256 + 1 + 1 + 32 = 579 bytes, or 580 from version 6.
    if (version >= 6)
        out.U8(level.requiredPercent);
    return body;
}

std::vector<uint8_t> AbilitiesBody(const std::array<uint8_t, kBeltCount>& byBeltIndex)
{
    std::vector<uint8_t> body;
    // File byte 0 is belt index 5 (horizontal dig), byte 1 is index 3, and so on.
    for (int beltIndex : kAbilityFileOrder)
        body.push_back(byBeltIndex[static_cast<size_t>(beltIndex)]);
    return body;
}

std::vector<uint8_t> TileLayoutBody(const LevelDescription& level)
{
    // Width and height are cut to a byte each, so 300 becomes 44. The tiles are copied whether or
    // not their count matches width x height.
    std::vector<uint8_t> body(2 + level.tiles.size());
    body[0] = static_cast<uint8_t>(level.width);
    body[1] = static_cast<uint8_t>(level.height);
    std::copy(level.tiles.begin(), level.tiles.end(), body.begin() + 2);
    return body;
}

std::vector<uint8_t> PensBody(const std::vector<PenRecord>& pens, uint16_t version)
{
    std::vector<uint8_t> body;
    ByteWriter out(body);
    out.U8(CountByte(pens.size()));
    for (const PenRecord& pen : pens) {
        out.U8(pen.column);
        out.U8(pen.row);
        out.U8(pen.whiteSheep);
        out.U8(pen.minutes);
        out.U8(pen.seconds);
        out.U8(pen.blackSheep);
        out.U8(pen.blackReleaseIndex);
        out.U8(pen.facing);
        // Each pen takes 8 bytes, or 12 from version 6.
        if (version >= 6)
            out.F32BE(pen.releaseInterval);
    }
    return body;
}

std::vector<uint8_t> PlatformsBody(const std::vector<PlatformRecord>& platforms)
{
    std::vector<uint8_t> body;
    body.push_back(CountByte(platforms.size()));
    for (const PlatformRecord& platform : platforms)
        body.insert(body.end(), {platform.startColumn, platform.startRow, platform.endColumn, platform.endRow});
    return body;
}

std::vector<uint8_t> AmbientLightBody(const AmbientColour& colour)
{
    return {colour.red, colour.green, colour.blue};
}

std::vector<uint8_t> EnemiesBody(const std::vector<EnemyRecord>& enemies)
{
    std::vector<uint8_t> body;
    body.push_back(CountByte(enemies.size()));
    for (const EnemyRecord& enemy : enemies)
        body.insert(body.end(), {enemy.column, enemy.row, enemy.kind, enemy.speed100, enemy.lane, enemy.facing});
    return body;
}

ChunkedFile BuildLevelFile(const LevelDescription& level, uint16_t version)
{
    ChunkedFile file;
    file.magic = kLevelMagic;
    file.version = version;
    // The third member, size, is left unset, so each stored size is the body's length. The enemies
    // chunk is always present; with no enemies its body is the single count byte 0.
    file.chunks = {
        {kChunkDescription, DescriptionBody(level, version), {}},
        {kChunkAbilities, AbilitiesBody(level.abilities), {}},
        {kChunkTileLayout, TileLayoutBody(level), {}},
        {kChunkPens, PensBody(level.pens, version), {}},
        {kChunkMovingPlatforms, PlatformsBody(level.platforms), {}},
        {kChunkAmbientLight, AmbientLightBody(level.ambient), {}},
        {kChunkEnemies, EnemiesBody(level.enemies), {}},
    };
    return file;
}

std::vector<uint8_t> WriteLevelFile(const LevelDescription& level, uint16_t version)
{
    return Serialise(BuildLevelFile(level, version));
}

bool SaveLevelFile(const std::string& path, const LevelDescription& level, uint16_t version, std::string* error)
{
    return SaveBytes(path, WriteLevelFile(level, version), error);
}

// Checks run in this order, and the first failure is returned.
std::string ValidateLevel(const LevelDescription& level)
{
    if (level.width < 1 || level.width > 255 || level.height < 1 || level.height > 255)
        return "grid of " + std::to_string(level.width) + " x " + std::to_string(level.height) +
               " cells: width and height must be 1-255";
    // This runs after the range check, so the product is at most 255 x 255 = 65025.
    if (level.tiles.size() != static_cast<size_t>(level.width) * static_cast<size_t>(level.height))
        return "the grid holds " + std::to_string(level.tiles.size()) + " codes for " +
               std::to_string(level.width * level.height) + " cells";
    struct Field { const char* what; const std::string& text; size_t width; };
    const Field fields[] = {
        {"name", level.name, kNameWidth},
        {"text", level.text, kTextWidth},
        {"description", level.description, kDescriptionWidth},
        {"hint", level.hint, kHintWidth},
    };
    // A text exactly as long as its field passes; it is stored without a NUL.
    for (const Field& field : fields)
        if (field.text.size() > field.width)
            return std::string(field.what) + " is " + std::to_string(field.text.size()) + " bytes long; at most " +
                   std::to_string(field.width) + " fit";
    if (level.requiredPercent > 100)
        return "required percent " + std::to_string(level.requiredPercent) + " is above 100";
    if (level.pens.size() > 255)
        return "more than 255 pens";
    if (level.platforms.size() > 255)
        return "more than 255 moving platforms";
    if (level.enemies.size() > 255)
        return "more than 255 enemies";
    // Records are numbered from 1 in the messages.
    for (size_t i = 0; i < level.pens.size(); ++i)
        if (!OnGrid(level, level.pens[i].column, level.pens[i].row))
            return "pen " + std::to_string(i + 1) + " lies outside the grid";
    for (size_t i = 0; i < level.platforms.size(); ++i) {
        const PlatformRecord& platform = level.platforms[i];
        // A platform passes only if both its start and end cells lie on the grid.
        if (!OnGrid(level, platform.startColumn, platform.startRow) || !OnGrid(level, platform.endColumn, platform.endRow))
            return "moving platform " + std::to_string(i + 1) + " lies outside the grid";
    }
    for (size_t i = 0; i < level.enemies.size(); ++i)
        if (!OnGrid(level, level.enemies[i].column, level.enemies[i].row))
            return "enemy " + std::to_string(i + 1) + " lies outside the grid";
    return {};
}

}  // namespace levelwriter
