<?xml version="1.0" encoding="UTF-8"?>
<tileset name="crates" tilewidth="16" tileheight="16">
 <image source="../crates.png"/>
</tileset>
